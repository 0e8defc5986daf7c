#pragma once

#include "height_map.h"
#include "palettes.h"
#include "render.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace fluxel {

class FileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PngText {
    std::string Key;
    std::string Value;
};

// Each writer replaces path only with a complete file: it writes a temporary
// file beside it and renames that over path at the end. On failure it throws
// FileWriteError and leaves no file behind. A path that exists but is no
// regular file (a device, a pipe) is written straight into.

// An 8-bit indexed PNG whose colour table is the palette: exact and small.
void WriteIndexedPng(const std::string& path, const HeightMap& map, const Palette& palette,
                     const IndexTable& indexOfValue, const std::vector<PngText>& texts = {});

// Binary P6 of the coloured picture, coloured row by row as it is written.
void WritePpm(const std::string& path, const HeightMap& map, const Palette& palette, const IndexTable& indexOfValue);

// Binary P5 of the map values themselves.
void WritePgm(const std::string& path, const HeightMap& map);

} // namespace fluxel
