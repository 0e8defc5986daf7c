#include "image_files.h"

#include "png_pixels.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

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

// The header, then writePixels(file) for the pixels.
void WriteNetpbm(const std::string& path, const char* magic, int width, int height, const auto& writePixels)
{
    OutputFile file(path);
    const std::string header = std::string(magic) + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    file.write(header.data(), header.size());
    writePixels(file);
    file.commit();
}

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The bytes of the UTF-8 sequence a lead byte starts; 0 for a byte that
// starts none (continuation bytes, and leads of overlong or too large forms).
int Utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Well-formed UTF-8: no stray continuation bytes, overlong forms,
// surrogates or code points beyond U+10FFFF.
bool IsUtf8(std::string_view text)
{
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = Utf8SequenceLength(lead);
        if (length == 0 || text.size() - i < std::size_t(length))
            return false;
        std::uint32_t codePoint = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + std::size_t(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = codePoint << 6 | (next & 0x3F);
        }
        if (codePoint < kSmallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += std::size_t(length);
    }
    return true;
}

struct PngFailure {
    std::jmp_buf jump;
    char message[256] = {};
};

void OnPngError(png_structp png, png_const_charp message)
{
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    std::longjmp(failure->jump, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void WritePngData(png_structp png, png_bytep data, png_size_t size)
{
    if (!static_cast<OutputFile*>(png_get_io_ptr(png))->tryWrite(data, size))
        png_error(png, "write error");
}

// The file is flushed once, when complete.
void FlushPngData(png_structp) {}

// The signature and the chunks before the pixels. Kept free of objects with
// destructors, since libpng reports errors by jumping back into it.
bool WritePngHeader(OutputFile& file, const HeightMap& map, const Palette& palette, const std::vector<png_text>& texts,
                    PngFailure& failure)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(failure.message, sizeof failure.message, "out of memory");
        return false;
    }
    if (setjmp(failure.jump)) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, WritePngData, FlushPngData);
    png_set_IHDR(png, info, png_uint_32(map.Width), png_uint_32(map.Height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    png_set_PLTE(png, info, colours, 256);
    if (!texts.empty())
        png_set_text(png, info, texts.data(), int(texts.size()));
    png_write_info(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

void WriteIndexedPng(const std::string& path, const HeightMap& map, const Palette& palette,
                     const IndexTable& indexOfValue, const std::vector<PngText>& texts)
{
    std::vector<png_text> chunks;
    for (const PngText& text : texts) {
        png_text chunk{};
        const bool international = !IsAscii(text.Value) && IsUtf8(text.Value);
        chunk.compression = international ? PNG_ITXT_COMPRESSION_NONE : PNG_TEXT_COMPRESSION_NONE;
        chunk.key = const_cast<char*>(text.Key.c_str());
        chunk.text = const_cast<char*>(text.Value.c_str());
        (international ? chunk.itxt_length : chunk.text_length) = text.Value.size();
        chunks.push_back(chunk);
    }
    OutputFile file(path);
    PngFailure failure;
    if (!WritePngHeader(file, map, palette, chunks, failure))
        file.fail(failure.message);
    // libpng writes rows on one core; the pixels are deflated on both.
    WritePngPixels(file, map, indexOfValue);
    file.commit();
}

void WritePpm(const std::string& path, const HeightMap& map, const Palette& palette, const IndexTable& indexOfValue)
{
    const RowColourer colourer(PackPixels(palette, indexOfValue, ChannelOrder::RedGreenBlue), 3);
    WriteNetpbm(path, "P6", map.Width, map.Height, [&](OutputFile& file) {
        WriteRows(file, map.Height, std::size_t(map.Width) * 3,
                  [&](int y, std::uint8_t* out) { colourer.colour(map.row(y), map.Width, out); });
    });
}

void WritePgm(const std::string& path, const HeightMap& map)
{
    // The map's rows are the file's rows, one after another.
    WriteNetpbm(path, "P5", map.Width, map.Height,
                [&](OutputFile& file) { file.write(map.Cells.data(), map.Cells.size()); });
}

} // namespace fluxel
