#include "html_page.h"

#include "output_file.h"
#include "record_texts.h"
#include "zlib_stream.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

namespace fluxel {

// The script, html_page.js, compiled in.
//
// The page keeps the map and colours it itself: the browser's own image
// decoding may pass colours through colour management, and reading pixels
// back from a canvas may be blurred on purpose against fingerprinting;
// putImageData is exact. The map is packed as the .png packs its pixels
// (rows as differences from the row above, run-length deflate), so the
// page stays within base64's third over the .png's pixel data plus the
// script, and is written as fast; the browser's DecompressionStream
// unpacks it.
extern const char kPageScript[];

namespace {

std::string Escaped(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// Each word in a box of its own, so that a line breaks between words (not
// after the hyphens of an option), and inside a word only where it is wider
// than the line.
std::string WordsKeptWhole(std::string_view text)
{
    std::string words;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (start > 0)
            words += ' ';
        words += "<span>" + Escaped(text.substr(start, end - start)) + "</span>";
        start = end + 1;
    }
    return words;
}

std::string Base64(std::string_view bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text((bytes.size() + 2) / 3 * 4, '=');
    char* out = text.data();
    const auto byte = [&](std::size_t i) { return unsigned(std::uint8_t(bytes[i])); };
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3, out += 4) {
        const unsigned group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out[0] = kDigits[group >> 18];
        out[1] = kDigits[group >> 12 & 63];
        out[2] = kDigits[group >> 6 & 63];
        out[3] = kDigits[group & 63];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const unsigned group = byte(i) << 16 | (two ? byte(i + 1) << 8 : 0);
        out[0] = kDigits[group >> 18];
        out[1] = kDigits[group >> 12 & 63];
        if (two)
            out[2] = kDigits[group >> 6 & 63];
    }
    return text;
}

// The map's rows, each but the first as its difference from the row above,
// in zlib's format, deflated a band of rows at a time.
std::string CompressedMap(const HeightMap& map)
{
    std::string packed;
    RunDeflater deflater;
    ZlibStream stream;
    const std::size_t width = std::size_t(map.Width);
    const int bandRows = int(std::clamp<std::size_t>((std::size_t(1) << 18) / width, 1, std::size_t(map.Height)));
    std::vector<std::uint8_t> band(std::size_t(bandRows) * width);
    std::vector<std::uint8_t> piece(ZlibStream::pieceBound(band.size()));
    for (int top = 0; top < map.Height; top += bandRows) {
        const int rows = std::min(bandRows, map.Height - top);
        for (int y = 0; y < rows; ++y) {
            const std::uint8_t* row = map.row(top + y);
            std::uint8_t* filtered = band.data() + std::size_t(y) * width;
            if (top + y == 0) {
                std::copy_n(row, width, filtered);
            } else {
                const std::uint8_t* above = map.row(top + y - 1);
                for (std::size_t x = 0; x < width; ++x)
                    filtered[x] = std::uint8_t(row[x] - above[x]);
            }
        }
        const std::span<const std::uint8_t> filtered(band.data(), std::size_t(rows) * width);
        stream.add(filtered);
        const std::size_t size =
            ZlibStream::writePiece(deflater, filtered, top == 0, top + rows == map.Height, piece.data());
        packed.append(reinterpret_cast<const char*>(piece.data()), size);
    }
    const auto trailer = stream.trailer();
    packed.append(trailer.begin(), trailer.end());
    return packed;
}

std::string PictureName(const PictureRecipe& recipe)
{
    return "seed " + std::to_string(recipe.Seed) + ", " + SizeText(recipe.Width, recipe.Height) + ", factor " +
           std::to_string(recipe.Factor) + ", " + recipe.PaletteName;
}

// The page in three parts, written one after the other, so that the large
// middle one, the map, is never copied to join them.
struct PageParts {
    std::string Head;
    std::string Map;
    std::string Tail;
};

PageParts HtmlPageParts(const HeightMap& map, const Palette& palette, const PictureRecipe& recipe,
                        int ticksPerSecond, std::string_view output)
{
    const std::string name = Escaped(PictureName(recipe));
    const std::string width = std::to_string(map.Width), height = std::to_string(map.Height);
    PageParts parts;
    // English for readers without the script; the script speaks the
    // reader's language. A picture pixel is a CSS pixel, so the picture
    // looks as large on a phone as on a desktop (on a 2x screen each is two
    // device pixels a side); one wider than the window is scaled down to
    // its width. Pixels stay sharp either way.
    parts.Head = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                 "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                 "<meta name=\"generator\" content=\"Fluxel\">\n"
                 "<title>Fluxel: " + name + "</title>\n"
                 "<style>\n"
                 "html, body { margin: 0; padding: 0; background: #202020; color: #d0d0d0; font: 14px sans-serif; }\n"
                 "canvas { display: block; max-width: 100%; height: auto; image-rendering: pixelated; }\n"
                 "p { margin: 8px; }\n"
                 "code { user-select: all; }\n"
                 "code span { display: inline-block; max-width: 100%; overflow-wrap: anywhere; }\n"
                 "</style>\n</head>\n<body>\n"
                 "<canvas id=\"picture\" width=\"" + width + "\" height=\"" + height + "\" data-tick=\"" +
                 std::to_string(recipe.Ticks) + "\" data-speed=\"" + std::to_string(ticksPerSecond) + "\" data-seed=\"" +
                 std::to_string(recipe.Seed) + "\" data-factor=\"" + std::to_string(recipe.Factor) + "\" data-palette=\"" +
                 Escaped(recipe.PaletteName) + "\"></canvas>\n"
                 "<p>Fluxel: <span id=\"name\">" + name + "</span>. <span id=\"state\">The picture needs JavaScript.</span></p>\n"
                 "<p><span id=\"made-by\">Made again by </span><code>" +
                 WordsKeptWhole(RenderCommandLine(recipe, output, ticksPerSecond)) + "</code></p>\n"
                 "<script type=\"application/octet-stream\" id=\"palette\">" +
                 Base64(std::string_view(reinterpret_cast<const char*>(palette.data()), palette.size())) +
                 "</script>\n<script type=\"application/octet-stream\" id=\"map\">";
    parts.Map = Base64(CompressedMap(map));
    parts.Tail = std::string("</script>\n<script>") + kPageScript + "</script>\n</body>\n</html>\n";
    return parts;
}

} // namespace

void WriteHtmlPage(const std::string& path, const HeightMap& map, const Palette& palette, const PictureRecipe& recipe,
                   int ticksPerSecond, std::string_view recordedOutput)
{
    const PageParts parts = HtmlPageParts(map, palette, recipe, ticksPerSecond, recordedOutput);
    OutputFile file(path);
    for (const std::string* part : {&parts.Head, &parts.Map, &parts.Tail})
        file.write(part->data(), part->size());
    file.commit();
}

} // namespace fluxel
