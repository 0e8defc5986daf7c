// The palette file reader on any text: it refuses it with a
// PaletteFileError or reads a palette whose own file reads back the same.

#include "gimp_palette.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fluxel::Palette palette;
    try {
        palette = fluxel::ParseGimpPalette({reinterpret_cast<const char*>(data), size});
    } catch (const fluxel::PaletteFileError&) {
        return 0;
    }
    if (fluxel::ParseGimpPalette(fluxel::GimpPaletteText(palette, "fuzz")) != palette)
        std::abort();
    return 0;
}
