#pragma once

#include "height_map.h"
#include "output_file.h"
#include "palettes.h"
#include "png_file.h"
#include "render.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fluxel {

// Each writer writes path through an OutputFile: the file appears only
// complete, and a failure throws FileWriteError and leaves no file behind.

// An 8-bit indexed PNG whose colour table is the palette: exact and small.
void WriteIndexedPng(const std::string& path, const HeightMap& map, const Palette& palette,
                     const IndexTable& indexOfValue, const std::vector<PngText>& texts = {});

// Binary P6 of the coloured picture, coloured row by row as it is written.
void WritePpm(const std::string& path, const HeightMap& map, const Palette& palette, const IndexTable& indexOfValue);

// Binary P5 of the map values themselves.
void WritePgm(const std::string& path, const HeightMap& map);

// The netpbm files' sizes, known before the picture is made, and the
// writers into a file opened before (see OutputFile::reserve).
std::uint64_t PpmBytes(int width, int height);
std::uint64_t PgmBytes(int width, int height);
void WritePpm(OutputFile& file, const HeightMap& map, const Palette& palette, const IndexTable& indexOfValue);
void WritePgm(OutputFile& file, const HeightMap& map);

} // namespace fluxel
