/*
 * Lists the built-in palette names for --list-palettes and decides whether an output stream may
 * carry colour. In colour, each name is padded to a shared column and followed by a strip drawn
 * with 24-bit ANSI escapes, two palette entries to a character cell.
 */
#include "palette_list.h"

#include "palettes.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include <unistd.h>

namespace fluxel {

namespace {

// 32 cells of two half blocks, 64 colours of the 255 a rotation shows.
constexpr int kStripCells = 32;

std::string Escape(std::string_view layer, const Palette& palette, int entry)
{
    const auto channel = [&](int c) { return std::to_string(palette[std::size_t(3 * entry + c)]); };
    // Builds an SGR escape that sets layer 38 (text colour) or 48 (background) to the RGB triple
    // stored at the given entry.
    return "\x1b[" + std::string(layer) + ";2;" + channel(0) + ";" + channel(1) + ";" + channel(2) + "m";
}

std::string Strip(const Palette& palette)
{
    constexpr int columns = 2 * kStripCells;
    // Spreads the 64 half-cell columns over entries 1 to 255: column 0 gives 1, column 1 gives 5,
    // and column 63 gives 255, so entry 0 is never shown.
    const auto entry = [](int column) { return 1 + column * 254 / (columns - 1); };
    std::string strip;
    // In each left half block, the drawn left half shows one entry as the text colour and the
    // right half shows the next entry as the background.
    for (int cell = 0; cell < kStripCells; ++cell)
        strip += Escape("38", palette, entry(2 * cell)) + Escape("48", palette, entry(2 * cell + 1)) + "\u258C";
    return strip + "\x1b[0m";
}

} // namespace

bool ColourTerminal(int fd)
{
    const char* term = std::getenv("TERM");
    const char* noColour = std::getenv("NO_COLOR");
    return isatty(fd) == 1 && term != nullptr && *term != '\0' && std::string_view(term) != "dumb" &&
           (noColour == nullptr || *noColour == '\0');
}

std::string PaletteList(bool inColour)
{
    const auto& names = PaletteNames();
    std::size_t width = 0;
    for (const std::string& name : names)
        width = std::max(width, name.size());
    std::string list;
    for (const std::string& name : names) {
        if (inColour) {
            Palette palette;
            LoadStoredPalette(palette, name);
            // Pads to one space past the longest name, so every strip starts in the same column.
            list += name + std::string(width + 1 - name.size(), ' ') + Strip(palette) + '\n';
        } else {
            list += name + '\n';
        }
    }
    return list;
}

} // namespace fluxel
