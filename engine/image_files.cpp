#include "image_files.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fluxel {

namespace {

std::string SystemError(const std::string& path)
{
    return "cannot write " + path + ": " + std::strerror(errno);
}

// The target's path plus ".XXXXXX" for mkstemp, with the file name cut
// short where the suffix would make it longer than a name can be.
std::string TemporaryPattern(const std::string& path)
{
    const std::string suffix = ".XXXXXX";
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t longestName = NAME_MAX - suffix.size();
    return path.substr(0, std::min(path.size(), nameStart + longestName)) + suffix;
}

bool IsSpecialFile(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

// The output file under construction: a temporary file in the target's
// directory, renamed over the target by commit() and removed otherwise.
class OutputFile {
public:
    explicit OutputFile(const std::string& path) : target_(path)
    {
        if (IsSpecialFile(path)) {
            stream_ = std::fopen(path.c_str(), "wb");
        } else {
            temporary_ = TemporaryPattern(path);
            const int descriptor = mkstemp(temporary_.data());
            if (descriptor >= 0) {
                const mode_t mask = umask(0);
                umask(mask);
                fchmod(descriptor, 0666 & ~mask);
                stream_ = fdopen(descriptor, "wb");
                if (!stream_)
                    close(descriptor);
            }
        }
        if (!stream_) {
            const std::string message = SystemError(target_);
            discard();
            throw FileWriteError(message);
        }
        // stdio's own buffer is 4 KiB: one system call for every 4 KiB
        // of a picture tens of megabytes long.
        std::setvbuf(stream_, buffer_.data(), _IOFBF, buffer_.size());
    }

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    std::FILE* stream() { return stream_; }

    void write(const void* data, std::size_t size)
    {
        if (std::fwrite(data, 1, size, stream_) != size)
            fail();
    }

    void commit()
    {
        std::FILE* stream = std::exchange(stream_, nullptr);
        const bool flushed = std::ferror(stream) == 0 && std::fflush(stream) == 0;
        if (std::fclose(stream) != 0 || !flushed)
            fail();
        if (!temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0)
            fail();
        temporary_.clear();
    }

    [[noreturn]] void fail()
    {
        if (errno == 0)
            errno = EIO;
        const std::string message = SystemError(target_);
        discard();
        throw FileWriteError(message);
    }

private:
    void discard()
    {
        if (stream_)
            std::fclose(std::exchange(stream_, nullptr));
        if (!temporary_.empty())
            std::remove(temporary_.c_str());
        temporary_.clear();
    }

    std::string target_;
    std::string temporary_;
    std::vector<char> buffer_ = std::vector<char>(1 << 16);
    std::FILE* stream_ = nullptr;
};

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

// Kept free of objects with destructors, since libpng reports errors by
// jumping back into it.
bool EncodePng(std::FILE* stream, const HeightMap& map, const Palette& palette, const IndexTable& indexOfValue,
               const std::vector<png_text>& texts, std::uint8_t* row, PngFailure& failure)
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
    png_init_io(png, stream);
    png_set_IHDR(png, info, png_uint_32(map.Width), png_uint_32(map.Height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    png_set_PLTE(png, info, colours, 256);
    if (!texts.empty())
        png_set_text(png, info, texts.data(), int(texts.size()));
    // The indices follow the heights, so a cloud's rows resemble the rows
    // above them: the "up" filter leaves runs of small differences, which
    // run-length deflate packs about as tightly as zlib's default effort at
    // a tenth of its time (4K cloud: 1.4 MB in 70 ms against 1.5 MB in 950 ms).
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_strategy(png, Z_RLE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < map.Height; ++y) {
        const std::uint8_t* values = map.row(y);
        for (int x = 0; x < map.Width; ++x)
            row[x] = indexOfValue[values[x]];
        png_write_row(png, row);
    }
    png_write_end(png, info);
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
        chunk.compression = PNG_TEXT_COMPRESSION_NONE;
        chunk.key = const_cast<char*>(text.Key.c_str());
        chunk.text = const_cast<char*>(text.Value.c_str());
        chunk.text_length = text.Value.size();
        chunks.push_back(chunk);
    }
    std::vector<std::uint8_t> row(std::size_t(map.Width));
    OutputFile file(path);
    PngFailure failure;
    errno = 0;
    if (!EncodePng(file.stream(), map, palette, indexOfValue, chunks, row.data(), failure)) {
        if (errno == 0)
            errno = EIO;
        file.fail();
    }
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
