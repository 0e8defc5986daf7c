#include "png_pixels.h"

#include "helper_thread.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <new>
#include <optional>
#include <span>
#include <vector>

namespace fluxel {

namespace {

// Segments of about this much filtered data: big enough that the few bytes
// each segment adds (a sync flush, fresh Huffman tables) do not show in
// the file, small enough that the two threads share a picture's work
// evenly; split at the same rows on every machine.
constexpr std::size_t kSegmentBytes = 1 << 19;
// Segments deflated before their chunks are written: a picture of any
// size needs little memory.
constexpr int kSegmentsPerRound = 16;

// A segment's deflated bytes, and what the zlib stream's Adler-32 needs.
struct DeflatedSegment {
    std::vector<std::uint8_t> Bytes;
    uLong Adler = 0;
    std::size_t FilteredBytes = 0;
};

// A 32 KiB window and the fastest level, as zlib writes it for level 1.
constexpr std::uint8_t kZlibHeader[] = {0x78, 0x01};

// Deflates segments of rows one after another, each as a raw deflate
// stream with its own Adler-32. The stream and the buffers are kept from
// segment to segment, so their memory is taken once.
class SegmentDeflater {
public:
    SegmentDeflater()
    {
        // The indices follow the heights, so a cloud's rows resemble the
        // rows above them: the "up" filter leaves runs of small differences,
        // which run-length deflate packs about as tightly as zlib's default
        // effort at a tenth of its time (4K cloud: 1.4 MB in 70 ms against
        // 1.5 MB in 950 ms).
        if (deflateInit2(&stream_, 1, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK)
            throw std::bad_alloc();
    }
    SegmentDeflater(const SegmentDeflater&) = delete;
    SegmentDeflater& operator=(const SegmentDeflater&) = delete;
    ~SegmentDeflater() { deflateEnd(&stream_); }

    // Filters rows top to top + rows - 1 and deflates them, ending with the
    // stream's end when last, else with a sync flush so that the next
    // segment's stream can follow at a byte boundary.
    void deflate(const HeightMap& map, const IndexTable& indexOfValue, int top, int rows, bool last,
                 DeflatedSegment& segment)
    {
        filter(map, indexOfValue, top, rows);
        segment.FilteredBytes = filtered_.size();
        segment.Adler = adler32(adler32(0, nullptr, 0), filtered_.data(), uInt(filtered_.size()));
        deflateReset(&stream_);
        stream_.next_in = filtered_.data();
        stream_.avail_in = uInt(filtered_.size());
        std::vector<std::uint8_t>& deflated = segment.Bytes;
        deflated.resize(deflateBound(&stream_, uLong(filtered_.size())) + 16);
        std::size_t produced = 0;
        for (;;) {
            stream_.next_out = deflated.data() + produced;
            stream_.avail_out = uInt(deflated.size() - produced);
            const int result = ::deflate(&stream_, last ? Z_FINISH : Z_SYNC_FLUSH);
            produced = deflated.size() - stream_.avail_out;
            if (last ? result == Z_STREAM_END : stream_.avail_in == 0 && stream_.avail_out > 0)
                break;
            deflated.resize(deflated.size() * 2);
        }
        deflated.resize(produced);
    }

private:
    void filter(const HeightMap& map, const IndexTable& indexOfValue, int top, int rows)
    {
        const auto width = std::size_t(map.Width);
        filtered_.resize((width + 1) * std::size_t(rows));
        above_.resize(width);
        current_.resize(width);
        const auto indexRow = [&](int y, std::vector<std::uint8_t>& indices) {
            const std::uint8_t* values = map.row(y);
            for (std::size_t x = 0; x < width; ++x)
                indices[x] = indexOfValue[values[x]];
        };
        if (top > 0)
            indexRow(top - 1, above_);
        for (int i = 0; i < rows; ++i) {
            const int y = top + i;
            std::uint8_t* out = filtered_.data() + (width + 1) * std::size_t(i);
            indexRow(y, current_);
            if (y == 0) {
                out[0] = 0; // no row above: unfiltered
                std::memcpy(out + 1, current_.data(), width);
            } else {
                out[0] = 2; // up
                for (std::size_t x = 0; x < width; ++x)
                    out[1 + x] = std::uint8_t(current_[x] - above_[x]);
            }
            std::swap(above_, current_);
        }
    }

    z_stream stream_{};
    std::vector<std::uint8_t> filtered_, above_, current_;
};

void WriteBigEndian(std::uint8_t* out, std::uint32_t value)
{
    out[0] = std::uint8_t(value >> 24);
    out[1] = std::uint8_t(value >> 16);
    out[2] = std::uint8_t(value >> 8);
    out[3] = std::uint8_t(value);
}

void WriteChunk(OutputFile& file, const char* type, std::initializer_list<std::span<const std::uint8_t>> parts)
{
    std::size_t length = 0;
    for (const auto& part : parts)
        length += part.size();
    std::uint8_t head[8];
    WriteBigEndian(head, std::uint32_t(length));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(crc32(0, nullptr, 0), head + 4, 4);
    file.write(head, sizeof head);
    for (const auto& part : parts) {
        // An empty part may have no data, and crc32 takes a null pointer
        // as asking for its starting value.
        if (part.empty())
            continue;
        crc = crc32(crc, part.data(), uInt(part.size()));
        file.write(part.data(), part.size());
    }
    std::uint8_t tail[4];
    WriteBigEndian(tail, std::uint32_t(crc));
    file.write(tail, sizeof tail);
}

} // namespace

void WritePngPixels(OutputFile& file, const HeightMap& map, const IndexTable& indexOfValue)
{
    const std::size_t rowBytes = std::size_t(map.Width) + 1;
    const int segmentRows = int(std::clamp<std::size_t>(kSegmentBytes / rowBytes, 1, std::size_t(map.Height)));
    const int segments = (map.Height + segmentRows - 1) / segmentRows;
    SegmentDeflater callers;
    std::optional<SegmentDeflater> helpers;
    if (segments > 1)
        helpers.emplace();
    std::vector<DeflatedSegment> deflated(std::size_t(std::min(segments, kSegmentsPerRound)));
    uLong adler = adler32(0, nullptr, 0);
    std::uint8_t adlerBytes[4];

    for (int first = 0; first < segments; first += kSegmentsPerRound) {
        const int end = std::min(segments, first + kSegmentsPerRound);
        // Each thread takes the next segment not yet taken, so a thread that
        // starts late or runs slower takes fewer; the bytes are the same.
        std::atomic<int> next = first;
        const auto deflateSegments = [&](SegmentDeflater& deflater) {
            for (int segment; (segment = next++) < end;) {
                const int top = segment * segmentRows;
                deflater.deflate(map, indexOfValue, top, std::min(segmentRows, map.Height - top),
                                 segment == segments - 1, deflated[std::size_t(segment - first)]);
            }
        };
        if (end - first == 1) {
            deflateSegments(callers);
        } else {
            // The helper's exception crosses back to this thread.
            std::exception_ptr helperFailure;
            RunBesideCaller(
                [&] {
                    try {
                        deflateSegments(*helpers);
                    } catch (...) {
                        helperFailure = std::current_exception();
                        next = end;
                    }
                },
                [&] { deflateSegments(callers); });
            if (helperFailure)
                std::rethrow_exception(helperFailure);
        }
        for (int segment = first; segment < end; ++segment) {
            const DeflatedSegment& done = deflated[std::size_t(segment - first)];
            adler = adler32_combine(adler, done.Adler, z_off_t(done.FilteredBytes));
            WriteBigEndian(adlerBytes, std::uint32_t(adler));
            WriteChunk(file, "IDAT",
                       {segment == 0 ? std::span(kZlibHeader) : std::span<const std::uint8_t>(), done.Bytes,
                        segment == segments - 1 ? std::span(adlerBytes) : std::span<const std::uint8_t>()});
        }
    }
    WriteChunk(file, "IEND", {});
}

} // namespace fluxel
