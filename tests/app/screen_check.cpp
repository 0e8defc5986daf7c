// Judges screenshots of the window (binary PPM) for the end-to-end test:
//   screen_check palette SHOT.ppm PALETTE W H   every pixel of the top-left
//       W × H is a colour of PALETTE, and they are not all one colour
//   screen_check varied SHOT.ppm W H            the top-left W × H holds many
//       colours and is not mostly white (for screens that round colours)
//   screen_check differ A.ppm B.ppm W H         the two differ inside W × H
//   screen_check same A.ppm B.ppm W H           the two agree inside W × H
//   screen_check equal FILE SHOT.ppm W H        FILE (.png or .ppm, as saved or
//       copied) is exactly W × H and holds the top-left W × H of SHOT
//   screen_check white SHOT.ppm W H             the top-left W × H is all white
// Exit status 0 when the claim holds, 1 when not, 2 on bad input.

#include "test_support.h"
#include "palettes.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

using namespace fluxel;
using namespace fluxel::testing_support;

namespace {

using Rgb = std::uint32_t;

Rgb PixelAt(const RgbPicture& picture, int x, int y)
{
    const std::uint8_t* p = &picture.Rgb[3 * (std::size_t(y) * std::size_t(picture.Width) + std::size_t(x))];
    return Rgb(p[0]) << 16 | Rgb(p[1]) << 8 | p[2];
}

// A screenshot (P6), or a picture the program saved or copied (PNG or P6).
RgbPicture Screenshot(const std::string& path, int width, int height)
{
    RgbPicture picture = ReadFile(path).rfind("\x89PNG", 0) == 0 ? ReadPng(path) : ReadNetpbm(path, "P6");
    if (picture.Rgb.size() != std::size_t(picture.Width) * std::size_t(picture.Height) * 3 ||
        picture.Width < width || picture.Height < height) {
        std::fprintf(stderr, "screen_check: %s is no PNG or P6 picture of at least %dx%d\n", path.c_str(), width,
                     height);
        std::exit(2);
    }
    return picture;
}

int Verdict(bool holds, const std::string& what)
{
    std::printf("%s: %s\n", holds ? "yes" : "no", what.c_str());
    return holds ? 0 : 1;
}

// How many pixels of the top-left width x height area have each colour.
std::map<Rgb, long> ColourCounts(const RgbPicture& shot, int width, int height)
{
    std::map<Rgb, long> counts;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ++counts[PixelAt(shot, x, y)];
    return counts;
}

int OnlyPaletteColours(const RgbPicture& shot, const std::string& paletteName, int width, int height)
{
    Palette palette;
    LoadStoredPalette(palette, paletteName);
    std::set<Rgb> paletteColours;
    for (std::size_t i = 0; i < 256; ++i)
        paletteColours.insert(Rgb(palette[3 * i]) << 16 | Rgb(palette[3 * i + 1]) << 8 | palette[3 * i + 2]);
    const auto seen = ColourCounts(shot, width, height);
    long foreign = 0;
    for (const auto& [colour, count] : seen)
        foreign += paletteColours.count(colour) == 0 ? count : 0;
    return Verdict(foreign == 0 && seen.size() >= 20, std::to_string(foreign) + " pixels outside " + paletteName +
                                                          ", " + std::to_string(seen.size()) + " colours");
}

int Varied(const RgbPicture& shot, int width, int height)
{
    const auto seen = ColourCounts(shot, width, height);
    const long white = seen.count(0xFFFFFF) ? seen.at(0xFFFFFF) : 0;
    const long pixels = long(width) * height;
    return Verdict(seen.size() >= 20 && white < pixels / 10,
                   std::to_string(seen.size()) + " colours, " + std::to_string(white) + " white pixels");
}

int AllWhite(const RgbPicture& shot, int width, int height)
{
    const auto seen = ColourCounts(shot, width, height);
    const long white = seen.count(0xFFFFFF) ? seen.at(0xFFFFFF) : 0;
    return Verdict(white == long(width) * height, std::to_string(white) + " of " +
                                                      std::to_string(long(width) * height) + " pixels white");
}

long DifferingPixels(const RgbPicture& a, const RgbPicture& b, int width, int height)
{
    long differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            differing += PixelAt(a, x, y) != PixelAt(b, x, y);
    return differing;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "palette" && argc == 6)
        return OnlyPaletteColours(Screenshot(argv[2], std::atoi(argv[4]), std::atoi(argv[5])), argv[3],
                                  std::atoi(argv[4]), std::atoi(argv[5]));
    if (mode == "varied" && argc == 5)
        return Varied(Screenshot(argv[2], std::atoi(argv[3]), std::atoi(argv[4])), std::atoi(argv[3]),
                      std::atoi(argv[4]));
    if (mode == "white" && argc == 5)
        return AllWhite(Screenshot(argv[2], std::atoi(argv[3]), std::atoi(argv[4])), std::atoi(argv[3]),
                        std::atoi(argv[4]));
    if (mode == "equal" && argc == 6) {
        const int width = std::atoi(argv[4]), height = std::atoi(argv[5]);
        const RgbPicture picture = Screenshot(argv[2], width, height);
        if (picture.Width != width || picture.Height != height)
            return Verdict(false, std::string(argv[2]) + " is " + std::to_string(picture.Width) + "x" +
                                      std::to_string(picture.Height));
        const long differing = DifferingPixels(picture, Screenshot(argv[3], width, height), width, height);
        return Verdict(differing == 0, std::to_string(differing) + " pixels differ from the screen");
    }
    if ((mode == "differ" || mode == "same") && argc == 6) {
        const int width = std::atoi(argv[4]), height = std::atoi(argv[5]);
        const long differing =
            DifferingPixels(Screenshot(argv[2], width, height), Screenshot(argv[3], width, height), width, height);
        return Verdict((differing > 0) == (mode == "differ"), std::to_string(differing) + " pixels differ");
    }
    std::fprintf(stderr, "usage: screen_check palette|varied|white|differ|same|equal ... (see the source)\n");
    return 2;
}
