#include "image_files.h"

#include "png_file.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace fluxel {

namespace {

// Rows go out in bands of about this many bytes: few system calls, and a
// band small enough to stay in the cache between filling and writing.
constexpr std::size_t kBandBytes = 1 << 18;

// Writes height rows of rowBytes each, fillRow(y, bytes) making row y.
template <typename FillRow>
void WriteRows(OutputFile& file, int height, std::size_t rowBytes, const FillRow& fillRow)
{
    const int bandRows = int(std::clamp<std::size_t>(kBandBytes / rowBytes, 1, std::size_t(height)));
    std::vector<std::uint8_t> band(std::size_t(bandRows) * rowBytes);
    for (int top = 0; top < height; top += bandRows) {
        const int rows = std::min(bandRows, height - top);
        for (int y = 0; y < rows; ++y)
            fillRow(top + y, band.data() + std::size_t(y) * rowBytes);
        file.write(band.data(), std::size_t(rows) * rowBytes);
    }
}

std::string NetpbmHeader(const char* magic, int width, int height)
{
    return std::string(magic) + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
}

std::uint64_t NetpbmBytes(const char* magic, int width, int height, int channels)
{
    return NetpbmHeader(magic, width, height).size() + std::uint64_t(width) * std::uint64_t(height) * channels;
}

// The header, then writePixels(file) for the pixels.
void WriteNetpbm(OutputFile& file, const char* magic, int width, int height, const auto& writePixels)
{
    const std::string header = NetpbmHeader(magic, width, height);
    file.write(header.data(), header.size());
    writePixels(file);
    file.commit();
}

} // namespace

void WriteIndexedPng(const std::string& path, const HeightMap& map, const Palette& palette,
                     const IndexTable& indexOfValue, const std::vector<PngText>& texts)
{
    OutputFile file(path);
    WritePng(file, map, palette, indexOfValue, texts);
    file.commit();
}

std::uint64_t PpmBytes(int width, int height)
{
    return NetpbmBytes("P6", width, height, 3);
}

std::uint64_t PgmBytes(int width, int height)
{
    return NetpbmBytes("P5", width, height, 1);
}

void WritePpm(const std::string& path, const HeightMap& map, const Palette& palette, const IndexTable& indexOfValue)
{
    OutputFile file(path);
    WritePpm(file, map, palette, indexOfValue);
}

void WritePgm(const std::string& path, const HeightMap& map)
{
    OutputFile file(path);
    WritePgm(file, map);
}

void WritePpm(OutputFile& file, const HeightMap& map, const Palette& palette, const IndexTable& indexOfValue)
{
    const RowColourer colourer(PackPixels(palette, indexOfValue, ChannelOrder::RedGreenBlue), 3);
    WriteNetpbm(file, "P6", map.Width, map.Height, [&](OutputFile& file) {
        WriteRows(file, map.Height, std::size_t(map.Width) * 3,
                  [&](int y, std::uint8_t* out) { colourer.colour(map.row(y), map.Width, out); });
    });
}

void WritePgm(OutputFile& file, const HeightMap& map)
{
    // The map's rows are the file's rows, one after another.
    WriteNetpbm(file, "P5", map.Width, map.Height,
                [&](OutputFile& file) { file.write(map.Cells.data(), map.Cells.size()); });
}

} // namespace fluxel
