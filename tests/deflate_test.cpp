// The run-length deflater and the checksums, against zlib as the reference
// that decodes them and that they replace.

#include "checksums.h"
#include "deflate.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace fluxel {
namespace {

using testing_support::GeneratedMap;
using Bytes = std::vector<std::uint8_t>;

// The raw deflate stream inflated by zlib; fails the test where zlib finds
// it broken or finds more or less than the stream's end.
Bytes Inflated(const Bytes& stream, std::size_t expectedSize)
{
    Bytes out(expectedSize + 1);
    z_stream inflater{};
    EXPECT_EQ(inflateInit2(&inflater, -15), Z_OK);
    inflater.next_in = const_cast<Bytef*>(stream.data());
    inflater.avail_in = uInt(stream.size());
    inflater.next_out = out.data();
    inflater.avail_out = uInt(out.size());
    const int result = inflate(&inflater, Z_FINISH);
    EXPECT_EQ(result, Z_STREAM_END) << (inflater.msg ? inflater.msg : "");
    EXPECT_EQ(inflater.avail_in, 0u) << "bytes after the stream's end";
    out.resize(out.size() - inflater.avail_out);
    inflateEnd(&inflater);
    return out;
}

// The stream of data after the stream so far, in memory of just the bound.
void AppendDeflated(RunDeflater& deflater, std::span<const std::uint8_t> data, bool last, Bytes& stream)
{
    const std::size_t start = stream.size();
    stream.resize(start + RunDeflater::Bound(data.size()));
    stream.resize(start + deflater.deflate(data, last, stream.data() + start));
}

Bytes Deflated(const Bytes& data)
{
    RunDeflater deflater;
    Bytes stream;
    AppendDeflated(deflater, data, true, stream);
    return stream;
}

// Twenty byte values, no byte equal to the one before, each counted once
// more than the block's end and all values rarer than the one before it
// together: the least weighted code for them would be 20 bits deep, deeper
// than deflate's 15.
Bytes SkewedLiterals()
{
    std::vector<std::size_t> counts = {1, 1};
    // rarer: the block's end and the values before the last.
    for (std::size_t rarer = 2; counts.size() < 20; rarer += counts[counts.size() - 2])
        counts.push_back(rarer + 1);
    std::vector<std::uint8_t> byCount;
    for (std::size_t k = counts.size(); k-- > 0;)
        byCount.insert(byCount.end(), counts[k], std::uint8_t(k * 7));
    // The commonest value is under half of all: every other place holds it
    // first, then the next commonest, so no two neighbours are equal.
    Bytes data(byCount.size());
    std::size_t place = 0;
    for (const std::uint8_t value : byCount) {
        data[place] = value;
        place += 2;
        if (place >= data.size())
            place = 1;
    }
    return data;
}

TEST(RunDeflater, ZlibInflatesEveryKindOfInputToItself)
{
    std::mt19937 random(7);
    const auto randomBytes = [&](std::size_t size, int values) {
        Bytes data(size);
        for (auto& byte : data)
            byte = std::uint8_t(random() % unsigned(values));
        return data;
    };
    const auto constant = [](std::size_t size) { return Bytes(size, 9); };
    // Runs of 2 to 300 bytes, across the 64-byte masks and the blocks.
    const auto runs = [&](std::size_t size) {
        Bytes data;
        for (std::uint8_t value = 0; data.size() < size; ++value)
            data.insert(data.end(), std::min<std::size_t>(2 + random() % 299, size - data.size()), value);
        return data;
    };
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"nothing", {}},
        {"one byte", {42}},
        {"three equal bytes", constant(3)},
        {"a run ending at the first mask's edge", constant(65)},
        {"a run of a longest match and one more", constant(259)},
        {"a run over many masks and blocks", constant(100'000)},
        {"every value, no runs", randomBytes(70'000, 256)},
        {"two values", randomBytes(70'000, 2)},
        {"runs of every length", runs(200'000)},
        {"a block's worth and one", runs((1 << 16) + 1)},
        {"literals too skewed for codes of 15 bits", SkewedLiterals()},
        {"a picture's rows", [] {
             const HeightMap map = GeneratedMap(1000, 300, 1, 11);
             return map.Cells;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Inflated(Deflated(c.data), c.data.size()) == c.data);
    }
}

TEST(RunDeflater, PiecesEndedBySyncFlushesReadAsOneStream)
{
    const HeightMap map = GeneratedMap(700, 500, 1, 12);
    const Bytes& data = map.Cells;
    RunDeflater deflater;
    Bytes stream;
    // Pieces of every kind of length: empty, short, and over several blocks.
    const std::size_t cuts[] = {0, 0, 1, 64, 100'000, 100'001, 250'000, data.size()};
    for (std::size_t k = 1; k < std::size(cuts); ++k) {
        AppendDeflated(deflater, std::span(data).subspan(cuts[k - 1], cuts[k] - cuts[k - 1]), k + 1 == std::size(cuts),
                       stream);
    }
    EXPECT_TRUE(Inflated(stream, data.size()) == data);
}

// The bytes zlib's own run-length deflate takes for the same data.
std::size_t ZlibRunLengthSize(const Bytes& data)
{
    Bytes out(compressBound(uLong(data.size())));
    z_stream deflater{};
    deflateInit2(&deflater, 1, Z_DEFLATED, -15, 8, Z_RLE);
    deflater.next_in = const_cast<Bytef*>(data.data());
    deflater.avail_in = uInt(data.size());
    deflater.next_out = out.data();
    deflater.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&deflater, Z_FINISH), Z_STREAM_END);
    const std::size_t size = out.size() - deflater.avail_out;
    deflateEnd(&deflater);
    return size;
}

TEST(RunDeflater, PacksAPicturesRowsAsTightlyAsZlibsRunLengthDeflate)
{
    for (const std::int32_t factor : {1, 50}) {
        SCOPED_TRACE(factor);
        const HeightMap map = GeneratedMap(1200, 800, factor, 13);
        Bytes rows = map.Cells;
        // Each row as its difference from the row above, as the files take them.
        for (std::size_t i = rows.size(); i-- > std::size_t(map.Width);)
            rows[i] = std::uint8_t(rows[i] - rows[i - std::size_t(map.Width)]);
        EXPECT_LE(double(Deflated(rows).size()), 1.005 * double(ZlibRunLengthSize(rows)));
    }
}

TEST(Checksums, AgreeWithZlibAtEveryLength)
{
    std::mt19937 random(3);
    // Mostly 255, so that the Adler sums grow fastest between reductions.
    Bytes data(100'003);
    for (auto& byte : data)
        byte = random() % 4 != 0 ? 255 : std::uint8_t(random());
    for (const std::size_t size : {0, 1, 7, 8, 9, 15, 16, 17, 5551, 5552, 5553, 11104, 100'003}) {
        SCOPED_TRACE(size);
        const auto piece = std::span(data).first(size);
        EXPECT_EQ(Crc32(piece), crc32(0, data.data(), uInt(size)));
        EXPECT_EQ(Adler32(piece), adler32(1, data.data(), uInt(size)));
        EXPECT_EQ(Crc32(piece.subspan(size / 3), Crc32(piece.first(size / 3))), Crc32(piece));
        for (const std::size_t cut : {std::size_t(0), size / 3, size}) {
            const std::uint32_t first = Adler32(piece.first(cut)), second = Adler32(piece.subspan(cut));
            EXPECT_EQ(Adler32Combine(first, second, size - cut), Adler32(piece)) << cut;
        }
    }
}

} // namespace
} // namespace fluxel
