#include "png_file.h"

#include "checksums.h"
#include "large_buffer.h"
#include "utf8.h"
#include "worker_pool.h"
#include "zlib_stream.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace fluxel {

namespace {

constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Segments of about this much filtered data: big enough that the few bytes
// each segment adds (a sync flush) do not show in the file, small enough
// that the threads share a picture's work evenly; split at the same rows on
// every machine.
constexpr std::size_t kSegmentBytes = 1 << 19;

using Bytes = std::span<const std::uint8_t>;

Bytes AsBytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void WriteBigEndian(std::uint8_t* out, std::uint32_t value)
{
    out[0] = std::uint8_t(value >> 24);
    out[1] = std::uint8_t(value >> 16);
    out[2] = std::uint8_t(value >> 8);
    out[3] = std::uint8_t(value);
}

// A chunk whose data are the parts one after another; crc is the CRC of its
// type and data, where the caller has it already.
void WriteChunk(OutputFile& file, const char* type, std::initializer_list<Bytes> parts,
                std::optional<std::uint32_t> crc = std::nullopt)
{
    std::size_t length = 0;
    for (const Bytes part : parts)
        length += part.size();
    std::uint8_t head[8];
    WriteBigEndian(head, std::uint32_t(length));
    std::memcpy(head + 4, type, 4);
    file.write(head, sizeof head);
    if (!crc) {
        crc = Crc32(Bytes(head + 4, 4));
        for (const Bytes part : parts)
            crc = Crc32(part, *crc);
    }
    for (const Bytes part : parts)
        file.write(part.data(), part.size());
    std::uint8_t tail[4];
    WriteBigEndian(tail, *crc);
    file.write(tail, sizeof tail);
}

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A keyword PNG allows: 1 to 79 printable Latin-1 characters, no space at
// either end or after another.
bool IsPngKeyword(std::string_view key)
{
    const auto printable = [](unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c >= 0xA1; };
    return !key.empty() && key.size() <= 79 && key.front() != ' ' && key.back() != ' ' &&
           key.find("  ") == std::string_view::npos &&
           std::all_of(key.begin(), key.end(), [&](char c) { return printable(static_cast<unsigned char>(c)); });
}

void WriteText(OutputFile& file, const PngText& text)
{
    if (!IsPngKeyword(text.Key) || text.Value.find('\0') != std::string::npos)
        file.fail("a PNG text needs a keyword of 1 to 79 printable characters and a value without zero bytes");
    // The zero ends the keyword. For iTXt: uncompressed, then an empty
    // language tag and translated keyword, each ended by a zero.
    static constexpr std::uint8_t kTextHeader[] = {0}, kInternationalHeader[] = {0, 0, 0, 0, 0};
    const bool international = !IsAscii(text.Value) && IsUtf8(text.Value);
    WriteChunk(file, international ? "iTXt" : "tEXt",
               {AsBytes(text.Key), international ? Bytes(kInternationalHeader) : Bytes(kTextHeader),
                AsBytes(text.Value)});
}

// Filters and deflates segments of rows one after another, into memory
// kept from segment to segment: fresh pages for each would cost a page
// fault every 4 KiB.
class SegmentDeflater {
public:
    // A deflated segment: its data and what its chunk and the zlib stream's
    // Adler-32 need.
    struct Piece {
        Bytes Data;
        std::uint32_t Crc = 0;
        std::uint32_t Adler = 1;
        std::size_t FilteredBytes = 0;
    };

    // Rows top to top + rows - 1, as a piece of the zlib stream that the
    // first segment starts and the last ends; valid until the next call.
    Piece deflate(const HeightMap& map, const IndexTable& indexOfValue, int top, int rows, bool last)
    {
        const std::size_t filteredBytes = (std::size_t(map.Width) + 1) * std::size_t(rows);
        // The filtered rows, then the piece: one mapping, in one huge page
        // for a 4K picture's segment.
        const std::size_t outOffset = (filteredBytes + 63) & ~std::size_t(63);
        const std::size_t needed = outOffset + ZlibStream::pieceBound(filteredBytes);
        if (memory_.get_deleter().Length < needed)
            memory_ = MapScratch(needed);
        filter(map, indexOfValue, top, rows, memory_.get());
        const Bytes filtered(memory_.get(), filteredBytes);
        std::uint8_t* const out = memory_.get() + outOffset;
        const Bytes data(out, ZlibStream::writePiece(deflater_, filtered, top == 0, last, out));
        return {data, Crc32(data, Crc32(AsBytes("IDAT"))), Adler32(filtered), filteredBytes};
    }

private:
    // The indices follow the heights, so a cloud's rows resemble the rows
    // above them: the "up" filter leaves runs of small differences, which
    // run-length deflate packs about as tightly as zlib's default effort at
    // a tenth of its time.
    void filter(const HeightMap& map, const IndexTable& indexOfValue, int top, int rows, std::uint8_t* filtered)
    {
        const auto width = std::size_t(map.Width);
        // Unless the table changes nothing, each row is looked up first.
        const bool lookUp = indexOfValue != StaticIndexTable();
        const auto indices = [&](int y, std::vector<std::uint8_t>& lookedUp) -> const std::uint8_t* {
            if (!lookUp)
                return map.row(y);
            lookedUp.resize(width);
            std::transform(map.row(y), map.row(y) + width, lookedUp.begin(), [&](std::uint8_t value) {
                return indexOfValue[value];
            });
            return lookedUp.data();
        };
        const std::uint8_t* above = top > 0 ? indices(top - 1, above_) : nullptr;
        for (int i = 0; i < rows; ++i) {
            std::uint8_t* out = filtered + (width + 1) * std::size_t(i);
            const std::uint8_t* current = indices(top + i, current_);
            if (!above) {
                out[0] = 0; // no row above: unfiltered
                std::copy_n(current, width, out + 1);
            } else {
                out[0] = 2; // up
                for (std::size_t x = 0; x < width; ++x)
                    out[1 + x] = std::uint8_t(current[x] - above[x]);
            }
            if (lookUp)
                std::swap(above_, current_);
            above = lookUp ? above_.data() : current;
        }
    }

    RunDeflater deflater_;
    ScratchMemory memory_;
    std::vector<std::uint8_t> above_, current_;
};

// Writes the segments' pieces in order, whichever thread deflates them. A
// piece whose turn has come is written at once by its own thread, with the
// later ones delivered meanwhile; one that comes early is kept as a copy,
// and its thread goes on to the next segment instead of waiting: on a busy
// machine a thread that is not run for a while then holds up no other.
class InOrderWriting {
public:
    using Write = std::function<void(int segment, const SegmentDeflater::Piece& piece)>;

    explicit InOrderWriting(Write write) : write_(std::move(write)) {}

    // Once a write has failed, nothing more is written.
    bool failed()
    {
        const std::lock_guard lock(mutex_);
        return failed_;
    }

    void deliver(int segment, const SegmentDeflater::Piece& piece)
    {
        std::unique_lock lock(mutex_);
        if (failed_)
            return;
        if (segment != next_) {
            Kept& kept = kept_[segment];
            kept.Data.assign(piece.Data.begin(), piece.Data.end());
            kept.Piece = piece;
            return;
        }
        SegmentDeflater::Piece due = piece;
        std::vector<std::uint8_t> dueData;
        for (;;) {
            lock.unlock();
            try {
                write_(segment, due);
            } catch (...) {
                lock.lock();
                failed_ = true;
                kept_.clear();
                throw;
            }
            lock.lock();
            next_ = ++segment;
            const auto found = kept_.find(segment);
            if (found == kept_.end())
                return;
            dueData = std::move(found->second.Data);
            due = found->second.Piece;
            due.Data = dueData;
            kept_.erase(found);
        }
    }

private:
    struct Kept {
        std::vector<std::uint8_t> Data;
        SegmentDeflater::Piece Piece;
    };

    Write write_;
    std::mutex mutex_;
    int next_ = 0;
    bool failed_ = false;
    std::map<int, Kept> kept_;
};

// The segments are shared out over the worker pool, each thread taking the
// next segment not yet taken, so each thread's buffers hold one segment at
// a time and are written from while still in its cache.
void WritePixels(OutputFile& file, const HeightMap& map, const IndexTable& indexOfValue)
{
    const std::size_t rowBytes = std::size_t(map.Width) + 1;
    const int segmentRows = int(std::clamp<std::size_t>(kSegmentBytes / rowBytes, 1, std::size_t(map.Height)));
    const int segments = (map.Height + segmentRows - 1) / segmentRows;
    const int threads = segments == 1 ? 1 : std::min(segments, WorkerPool::instance().threadCount());
    const std::unique_ptr<SegmentDeflater[]> deflaters(new SegmentDeflater[std::size_t(threads)]);
    ZlibStream stream;
    InOrderWriting writing([&](int segment, const SegmentDeflater::Piece& piece) {
        stream.add(piece.Adler, piece.FilteredBytes);
        if (segment == segments - 1) {
            const auto trailer = stream.trailer();
            WriteChunk(file, "IDAT", {piece.Data, trailer}, Crc32(trailer, piece.Crc));
        } else {
            WriteChunk(file, "IDAT", {piece.Data}, piece.Crc);
        }
    });
    // Split at the same rows whichever thread takes a segment: the bytes
    // are the same.
    std::atomic<int> next = 0;
    RunOnPool(threads, [&](int thread) {
        for (int segment; (segment = next++) < segments && !writing.failed();) {
            const int top = segment * segmentRows;
            writing.deliver(segment, deflaters[std::size_t(thread)].deflate(map, indexOfValue, top,
                                                                            std::min(segmentRows, map.Height - top),
                                                                            segment == segments - 1));
        }
    });
}

} // namespace

void WritePng(OutputFile& file, const HeightMap& map, const Palette& palette, const IndexTable& indexOfValue,
              const std::vector<PngText>& texts)
{
    file.write(kSignature, sizeof kSignature);
    // Width, height, 8 bits a pixel, indexed colour, deflate, adaptive
    // filters, no interlacing.
    std::uint8_t header[13] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 3, 0, 0, 0};
    WriteBigEndian(header, std::uint32_t(map.Width));
    WriteBigEndian(header + 4, std::uint32_t(map.Height));
    WriteChunk(file, "IHDR", {header});
    WriteChunk(file, "PLTE", {palette});
    for (const PngText& text : texts)
        WriteText(file, text);
    WritePixels(file, map, indexOfValue);
    WriteChunk(file, "IEND", {});
}

} // namespace fluxel
