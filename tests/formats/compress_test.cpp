// The run-length deflater and the checksums, against zlib as the reference
// that decodes them and that they replace.

#include "checksums.h"
#include "deflate.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace fluxel {
namespace {

using testing_support::CellBytes;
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
    stream.resize(start + RunDeflater::bound(data.size()));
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
             return CellBytes(map);
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Inflated(Deflated(c.data), c.data.size()) == c.data);
    }
}

// Reads a deflate stream's bits as RFC 1951 packs them.
class BitReader {
public:
    explicit BitReader(const Bytes& stream) : stream_(stream) {}
    unsigned bits(int count)
    {
        unsigned value = 0;
        for (int i = 0; i < count; ++i, ++position_)
            value |= unsigned(stream_.at(position_ / 8) >> (position_ % 8) & 1) << i;
        return value;
    }

private:
    const Bytes& stream_;
    std::size_t position_ = 0;
};

// The literal/length code lengths the first block of a stream gives, read
// from its header, which must be a dynamic one.
std::vector<int> LiteralCodeLengths(const Bytes& stream)
{
    BitReader in(stream);
    in.bits(1);
    EXPECT_EQ(in.bits(2), 2u) << "no block with codes of its own";
    const unsigned literals = in.bits(5) + 257, distances = in.bits(5) + 1, lengthCodes = in.bits(4) + 4;
    static constexpr int kOrder[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int lengthOfSymbol[19] = {};
    for (unsigned i = 0; i < lengthCodes; ++i)
        lengthOfSymbol[kOrder[i]] = int(in.bits(3));
    // The canonical code of the code-length alphabet, read a bit at a time.
    const auto nextSymbol = [&] {
        unsigned code = 0;
        for (int length = 1; length <= 7; ++length) {
            code = code << 1 | in.bits(1);
            unsigned first = 0;
            for (int shorter = 1; shorter < length; ++shorter)
                first = (first + unsigned(std::count(lengthOfSymbol, lengthOfSymbol + 19, shorter))) << 1;
            for (int symbol = 0, index = 0; symbol < 19; ++symbol)
                if (lengthOfSymbol[symbol] == length && first + unsigned(index++) == code)
                    return symbol;
        }
        ADD_FAILURE() << "no code-length symbol";
        return 0;
    };
    std::vector<int> lengths;
    while (lengths.size() < literals + distances) {
        const int symbol = nextSymbol();
        if (symbol < 16)
            lengths.push_back(symbol);
        else if (symbol == 16)
            lengths.insert(lengths.end(), 3 + in.bits(2), lengths.back());
        else
            lengths.insert(lengths.end(), symbol == 17 ? 3 + in.bits(3) : 11 + in.bits(7), 0);
    }
    lengths.resize(literals);
    return lengths;
}

// The lengths of the runs of equal code lengths in lengths, zero or not.
std::multiset<std::pair<int, int>> Runs(const std::vector<int>& lengths)
{
    std::multiset<std::pair<int, int>> runs; // (is nonzero, length)
    for (std::size_t start = 0, end; start < lengths.size(); start = end) {
        for (end = start + 1; end < lengths.size() && lengths[end] == lengths[start]; ++end) {
        }
        runs.insert({lengths[start] != 0, int(end - start)});
    }
    return runs;
}

// Bytes that each value holds count times, in an order where no byte equals
// the one before (the commonest may take at most half): all literals.
Bytes LiteralsCounted(const std::vector<std::pair<std::uint8_t, std::size_t>>& counts)
{
    std::vector<std::pair<std::uint8_t, std::size_t>> sorted = counts;
    std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.second > b.second; });
    std::size_t total = 0;
    for (const auto& [value, count] : sorted)
        total += count;
    Bytes data(total);
    std::size_t place = 0;
    for (const auto& [value, count] : sorted) {
        for (std::size_t k = 0; k < count; ++k) {
            data[place] = value;
            place += 2;
            if (place >= data.size())
                place = 1;
        }
    }
    return data;
}

// Blocks whose code lengths need each edge of the run-length coding of
// code lengths: runs of zeros of 3 (the shortest), 10 (the longest of
// the short code), 11 (the shortest of the long one), 138 (its longest)
// and 139 (one more), and repeats of a length 3 and 6 times. Counts a
// power of two apart give each value a code length of its own choosing.
TEST(RunDeflater, CodeLengthRunsAtEveryEdgeDecode)
{
    // Values 0, 4, 15, 27 and 166 have runs of 3, 10, 11 and 138 unused
    // values between them; 200 to 206 share a length (one and 6 repeats),
    // as do 220 to 223 (one and 3 repeats).
    std::vector<std::pair<std::uint8_t, std::size_t>> edges = {{0, 512}, {4, 256}, {15, 64}, {27, 32}, {166, 32}};
    for (int value = 200; value <= 206; ++value)
        edges.push_back({std::uint8_t(value), 128});
    for (int value = 220; value <= 223; ++value)
        edges.push_back({std::uint8_t(value), 64});
    const struct {
        const char* name;
        Bytes data;
        std::multiset<std::pair<int, int>> runs; // (nonzero, length) the block must hold
    } cases[] = {
        {"zero runs of 3, 10, 11 and 138, repeats of 3 and 6", LiteralsCounted(edges),
         {{0, 3}, {0, 10}, {0, 11}, {0, 138}, {1, 7}, {1, 4}}},
        {"a zero run of 139", LiteralsCounted({{0, 1024}, {140, 512}, {141, 512}}), {{0, 139}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = Deflated(c.data);
        const auto runs = Runs(LiteralCodeLengths(stream));
        for (const auto& run : c.runs)
            EXPECT_TRUE(runs.count(run)) << "the block does not need a run of " << run.second
                                         << (run.first ? " equal lengths" : " zeros");
        EXPECT_TRUE(Inflated(stream, c.data.size()) == c.data);
    }
}

TEST(RunDeflater, PiecesEndedBySyncFlushesReadAsOneStream)
{
    const HeightMap map = GeneratedMap(700, 500, 1, 12);
    const Bytes data = CellBytes(map);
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
        Bytes rows = CellBytes(map);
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
    for (const std::size_t size : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 80, 127, 128, 5551, 5552, 5553, 11104, 100'003}) {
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

TEST(Checksums, ContinueFromAnyStartAtAnyAlignment)
{
    std::mt19937 random(5);
    Bytes data(70'000);
    for (auto& byte : data)
        byte = random() % 3 != 0 ? 255 : std::uint8_t(random());
    for (int round = 0; round < 300; ++round) {
        // Starts at every offset within a 64-byte line; lengths across the
        // 16-byte steps and Adler's 5552-byte reductions.
        const std::size_t offset = random() % 64, size = random() % (round < 200 ? 100 : 20'000);
        const auto piece = std::span(data).subspan(offset, size);
        // Any CRC; an Adler-32's two sums are each below 65521.
        const std::uint32_t crc = round == 0 ? 0xFFFFFFFF : std::uint32_t(random());
        const std::uint32_t adler =
            round == 0 ? 65520u << 16 | 65520u : std::uint32_t(random() % 65521) << 16 | std::uint32_t(random() % 65521);
        EXPECT_EQ(Crc32(piece, crc), crc32(crc, piece.data(), uInt(size))) << offset << "+" << size;
        EXPECT_EQ(Adler32(piece, adler), adler32(adler, piece.data(), uInt(size))) << offset << "+" << size;
    }
}

} // namespace
} // namespace fluxel
