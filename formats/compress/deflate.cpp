#include "deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fluxel {

namespace {

static_assert(std::endian::native == std::endian::little, "the bit writer stores its word as it lies in memory");

constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kEndOfBlock = 256;
constexpr int kLiteralLengthSymbols = 286;
constexpr int kDistanceSymbols = 30;
constexpr int kCodeLengthSymbols = 19;
constexpr int kMaxCodeBits = 15;
constexpr int kMaxCodeLengthBits = 7;

// Input bytes a block covers: enough that its header (some 60 bytes) does
// not show, few enough that its codes follow how rough the picture is there.
constexpr std::size_t kBlockBytes = 1 << 16;

// The most a block's header takes: its fixed fields, 19 code length code
// lengths and 316 code lengths of at most 14 bits each.
constexpr std::size_t kMaxHeaderBytes = 608;

// The order in which a block header gives the code length code's lengths.
constexpr std::uint8_t kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

// The symbol of each match length, with its extra bits.
struct LengthSymbol {
    std::uint16_t Symbol = 0;
    std::uint8_t ExtraBits = 0;
    std::uint8_t Extra = 0;
};

constexpr std::array<LengthSymbol, kMaxMatch + 1> MakeLengthSymbols()
{
    constexpr int kBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    constexpr int kExtraBits[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    std::array<LengthSymbol, kMaxMatch + 1> symbols{};
    // In order, so that 258 ends with its own symbol rather than the one
    // before, whose range also reaches it.
    for (int code = 0; code < 29; ++code)
        for (int length = kBase[code]; length < kBase[code] + (1 << kExtraBits[code]) && length <= kMaxMatch; ++length)
            symbols[std::size_t(length)] = {std::uint16_t(257 + code), std::uint8_t(kExtraBits[code]),
                                            std::uint8_t(length - kBase[code])};
    return symbols;
}

constexpr std::array<LengthSymbol, kMaxMatch + 1> kLengthSymbols = MakeLengthSymbols();

// Code lengths of a prefix code of least weighted length for weights that
// are sorted, smallest first; weights[i] becomes the length of symbol i's
// code. Moffat and Katajainen's in-place method; needs two weights at least.
void MinimumRedundancyLengths(std::span<std::uint32_t> weights)
{
    auto& a = weights;
    const int n = int(a.size());
    // Pairs the two lightest of leaves and trees, left to right; a tree's
    // place then holds its weight, a merged tree's its parent's place.
    a[0] += a[1];
    int root = 0, leaf = 2;
    for (int next = 1; next < n - 1; ++next) {
        if (leaf >= n || a[std::size_t(root)] < a[std::size_t(leaf)]) {
            a[std::size_t(next)] = a[std::size_t(root)];
            a[std::size_t(root++)] = std::uint32_t(next);
        } else {
            a[std::size_t(next)] = a[std::size_t(leaf++)];
        }
        if (leaf >= n || (root < next && a[std::size_t(root)] < a[std::size_t(leaf)])) {
            a[std::size_t(next)] += a[std::size_t(root)];
            a[std::size_t(root++)] = std::uint32_t(next);
        } else {
            a[std::size_t(next)] += a[std::size_t(leaf++)];
        }
    }
    // The depth of each tree, from the root down.
    a[std::size_t(n - 2)] = 0;
    for (int next = n - 3; next >= 0; --next)
        a[std::size_t(next)] = a[a[std::size_t(next)]] + 1;
    // The depth of each leaf: the places at each depth not taken by trees.
    int available = 1, used = 0, depth = 0;
    root = n - 2;
    int next = n - 1;
    while (available > 0) {
        while (root >= 0 && a[std::size_t(root)] == std::uint32_t(depth)) {
            ++used;
            --root;
        }
        while (available > used) {
            a[std::size_t(next--)] = std::uint32_t(depth);
            --available;
        }
        available = 2 * used;
        ++depth;
        used = 0;
    }
}

// A prefix code for one alphabet: each symbol's code, bit-reversed, since
// deflate sends a code's first bit first, and its length.
template <std::size_t Symbols>
struct PrefixCode {
    std::array<std::uint16_t, Symbols> Codes{};
    std::array<std::uint8_t, Symbols> Lengths{};

    // The best code for the frequencies with no code longer than maxBits.
    // At least two symbols get codes, the two first unused ones if need be,
    // since inflaters accept only complete codes.
    void build(std::array<std::uint32_t, Symbols> frequencies, int maxBits)
    {
        for (std::size_t s = 0; std::count_if(frequencies.begin(), frequencies.end(), [](auto f) { return f != 0; }) < 2; ++s)
            frequencies[s] = std::max<std::uint32_t>(frequencies[s], 1);

        std::array<std::uint64_t, Symbols> bySymbol{};
        std::size_t used = 0;
        for (std::size_t s = 0; s < Symbols; ++s)
            if (frequencies[s] != 0)
                bySymbol[used++] = std::uint64_t(frequencies[s]) << 16 | s;
        std::sort(bySymbol.begin(), bySymbol.begin() + std::ptrdiff_t(used));
        std::array<std::uint32_t, Symbols> depths{};
        for (std::size_t i = 0; i < used; ++i)
            depths[i] = std::uint32_t(bySymbol[i] >> 16);
        MinimumRedundancyLengths(std::span(depths.data(), used));

        // Codes too long are cut to maxBits; codes are then moved one bit
        // longer, from the longest that can, until the lengths fit a code.
        std::array<int, kMaxCodeBits + 2> countOfLength{};
        for (std::size_t i = 0; i < used; ++i)
            ++countOfLength[std::min<std::size_t>(depths[i], std::size_t(maxBits))];
        std::uint32_t kraft = 0;
        for (int bits = 1; bits <= maxBits; ++bits)
            kraft += std::uint32_t(countOfLength[std::size_t(bits)]) << (maxBits - bits);
        for (; kraft > 1u << maxBits; --kraft) {
            --countOfLength[std::size_t(maxBits)];
            for (int bits = maxBits - 1; bits > 0; --bits) {
                if (countOfLength[std::size_t(bits)] != 0) {
                    --countOfLength[std::size_t(bits)];
                    countOfLength[std::size_t(bits) + 1] += 2;
                    break;
                }
            }
        }
        // The rarest symbols take the longest codes.
        Lengths.fill(0);
        std::size_t rank = 0;
        for (int bits = maxBits; bits > 0; --bits)
            for (int k = 0; k < countOfLength[std::size_t(bits)]; ++k)
                Lengths[bySymbol[rank++] & 0xFFFF] = std::uint8_t(bits);

        std::array<std::uint16_t, kMaxCodeBits + 2> nextCode{};
        std::uint32_t code = 0;
        for (int bits = 1; bits <= maxBits; ++bits) {
            code = (code + std::uint32_t(countOfLength[std::size_t(bits) - 1])) << 1;
            nextCode[std::size_t(bits)] = std::uint16_t(code);
        }
        for (std::size_t s = 0; s < Symbols; ++s) {
            const int length = Lengths[s];
            if (length != 0) {
                const std::uint32_t canonical = nextCode[std::size_t(length)]++;
                Codes[s] = std::uint16_t(Reverse(canonical) >> (32 - length));
            }
        }
    }

private:
    static std::uint32_t Reverse(std::uint32_t value)
    {
        value = (value & 0x55555555) << 1 | (value >> 1 & 0x55555555);
        value = (value & 0x33333333) << 2 | (value >> 2 & 0x33333333);
        value = (value & 0x0F0F0F0F) << 4 | (value >> 4 & 0x0F0F0F0F);
        return __builtin_bswap32(value);
    }
};

// Gathers bits first to last, low bits first, into bytes.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : out_(out) {}

    // Up to 56 bits between flushes; bits holds nothing above count.
    void put(std::uint64_t bits, int count)
    {
        bits_ |= bits << count_;
        count_ += count;
    }

    // Writes the whole bytes gathered. Stores a whole word: the buffer has
    // eight bytes to spare.
    void flush()
    {
        std::memcpy(out_, &bits_, sizeof bits_);
        const int bytes = count_ >> 3;
        out_ += bytes;
        bits_ >>= 8 * bytes;
        count_ &= 7;
    }

    // Flushes, then fills up the last byte; where the output ends.
    std::uint8_t* alignToByte()
    {
        flush();
        if (count_ != 0) {
            ++out_;
            bits_ = 0;
            count_ = 0;
        }
        return out_;
    }

private:
    std::uint8_t* out_;
    std::uint64_t bits_ = 0;
    int count_ = 0;
};

// Bit k: data[k] equals data[k - 1], for k in 0 .. count - 1.
std::uint64_t RepeatMask(const std::uint8_t* data, std::size_t count)
{
    const std::uint8_t* before = data - 1;
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < count; ++k)
        mask |= std::uint64_t(data[k] == before[k]) << k;
    return mask;
}

// The same for 64 bytes.
std::uint64_t RepeatMask(const std::uint8_t* data)
{
#if defined(__SSE2__)
    std::uint64_t mask = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part - 1));
        mask |= std::uint64_t(std::uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, before)))) << (16 * part);
    }
    return mask;
#else
    return RepeatMask(data, 64);
#endif
}

// How often each byte value occurs in data, as the first 256 counts; the
// other counts are cleared. Four tables, since a run of one value would
// make each count wait for the one before.
void CountBytes(std::span<const std::uint8_t> data, std::span<std::uint32_t> counts)
{
    std::uint32_t partial[4][256] = {};
    std::size_t i = 0;
    for (; i + 4 <= data.size(); i += 4)
        for (std::size_t k = 0; k < 4; ++k)
            ++partial[k][data[i + k]];
    for (; i < data.size(); ++i)
        ++partial[0][data[i]];
    std::fill(counts.begin(), counts.end(), 0);
    for (std::size_t value = 0; value < 256; ++value)
        counts[value] = partial[0][value] + partial[1][value] + partial[2][value] + partial[3][value];
}

// A stretch of literals and the match after it (none at a block's end).
struct Step {
    std::uint32_t Literals;
    std::uint32_t MatchLength;
};

} // namespace

// Parses and codes one block at a time; the buffers are kept between blocks.
class RunDeflater::BlockCoder {
public:
    // Codes data[begin, end) as one block; the bytes before begin are the
    // history that matches at distance 1 may reach.
    void code(const std::uint8_t* data, std::size_t begin, std::size_t end, bool final, BitWriter& out)
    {
        parse(data, begin, end);
        makeCodes();
        writeHeader(final, out);
        writeSteps(data + begin, out);
    }

private:
    void parse(const std::uint8_t* data, std::size_t begin, std::size_t end)
    {
        steps_.clear();
        // Every byte counts as a literal until a match takes it.
        CountBytes(std::span(data + begin, end - begin), literalFrequencies_);
        distanceFrequencies_.fill(0);
        std::size_t literalsFrom = begin;
        const auto addMatch = [&](std::size_t at, std::size_t length) {
            steps_.push_back({std::uint32_t(at - literalsFrom), std::uint32_t(length)});
            literalFrequencies_[data[at - 1]] -= std::uint32_t(length);
            ++literalFrequencies_[kLengthSymbols[length].Symbol];
            ++distanceFrequencies_[0];
            literalsFrom = at + length;
        };
        // Repeats of the byte before at, at up to 64 positions from at.
        const auto repeatsFrom = [&](std::size_t at) {
            return at + 64 <= end ? RepeatMask(data + at) : RepeatMask(data + at, end - at);
        };
        // The repeats from at on, as many as a match takes.
        const auto runLength = [&](std::size_t at) {
            const std::size_t limit = std::min<std::size_t>(kMaxMatch, end - at);
            for (std::size_t length = 0; length < limit; length += 64) {
                const std::uint64_t differing = ~repeatsFrom(at + length);
                if (differing != 0)
                    return std::min(limit, length + std::size_t(std::countr_zero(differing)));
            }
            return limit;
        };

        std::size_t i = std::max<std::size_t>(begin, 1); // the stream's first byte has none before it
        // Runs of three repeats or more: a mask of 64 positions shows where
        // they start in its first 62.
        while (i + kMinMatch <= end) {
            const std::uint64_t repeats = repeatsFrom(i);
            std::uint64_t runStarts = repeats & repeats >> 1 & repeats >> 2;
            std::size_t next = i + 62;
            while (runStarts != 0) {
                const int start = std::countr_zero(runStarts);
                const std::uint64_t differing = ~(repeats >> start);
                std::size_t length = differing != 0 ? std::size_t(std::countr_zero(differing)) : 64;
                if (start + length >= 64) // it may go on past the mask
                    length = runLength(i + std::size_t(start));
                addMatch(i + std::size_t(start), length);
                next = std::max(next, literalsFrom);
                if (std::size_t(start) + length >= 62)
                    break;
                runStarts &= ~std::uint64_t(0) << (std::size_t(start) + length);
            }
            i = next;
        }
        steps_.push_back({std::uint32_t(end - literalsFrom), 0});
        ++literalFrequencies_[kEndOfBlock];
    }

    void makeCodes()
    {
        literalCode_.build(literalFrequencies_, kMaxCodeBits);
        distanceCode_.build(distanceFrequencies_, kMaxCodeBits);
        // A match is always at distance 1: its length's code, extra bits and
        // distance code go out as one.
        const std::uint64_t distanceBits = distanceCode_.Codes[0];
        const int distanceLength = distanceCode_.Lengths[0];
        for (int length = kMinMatch; length <= kMaxMatch; ++length) {
            const LengthSymbol& symbol = kLengthSymbols[std::size_t(length)];
            const int codeLength = literalCode_.Lengths[symbol.Symbol];
            matchBits_[std::size_t(length)] = literalCode_.Codes[symbol.Symbol] |
                                              std::uint64_t(symbol.Extra) << codeLength |
                                              distanceBits << (codeLength + symbol.ExtraBits);
            matchBitCount_[std::size_t(length)] = std::uint8_t(codeLength + symbol.ExtraBits + distanceLength);
        }
    }

    void writeHeader(bool final, BitWriter& out)
    {
        int literalCount = kLiteralLengthSymbols, distanceCount = kDistanceSymbols;
        while (literalCount > 257 && literalCode_.Lengths[std::size_t(literalCount) - 1] == 0)
            --literalCount;
        while (distanceCount > 1 && distanceCode_.Lengths[std::size_t(distanceCount) - 1] == 0)
            --distanceCount;
        std::array<std::uint8_t, kLiteralLengthSymbols + kDistanceSymbols> lengths{};
        std::copy_n(literalCode_.Lengths.begin(), literalCount, lengths.begin());
        std::copy_n(distanceCode_.Lengths.begin(), distanceCount, lengths.begin() + literalCount);
        const auto tokens = LengthTokens(std::span(lengths.data(), std::size_t(literalCount + distanceCount)));

        std::array<std::uint32_t, kCodeLengthSymbols> frequencies{};
        for (const Token& token : tokens)
            ++frequencies[token.Symbol];
        PrefixCode<kCodeLengthSymbols> lengthCode;
        lengthCode.build(frequencies, kMaxCodeLengthBits);
        int orderCount = kCodeLengthSymbols;
        while (orderCount > 4 && lengthCode.Lengths[kCodeLengthOrder[orderCount - 1]] == 0)
            --orderCount;

        out.put(final ? 1 : 0, 1);
        out.put(2, 2); // Huffman codes of the block's own
        out.put(std::uint64_t(literalCount - 257), 5);
        out.put(std::uint64_t(distanceCount - 1), 5);
        out.put(std::uint64_t(orderCount - 4), 4);
        out.flush();
        for (int k = 0; k < orderCount; ++k) {
            out.put(lengthCode.Lengths[kCodeLengthOrder[k]], 3);
            out.flush();
        }
        for (const Token& token : tokens) {
            out.put(lengthCode.Codes[token.Symbol], lengthCode.Lengths[token.Symbol]);
            out.put(token.Extra, token.ExtraBits);
            out.flush();
        }
    }

    void writeSteps(const std::uint8_t* data, BitWriter& writer) const
    {
        // Each literal's code with its length above it, looked up once.
        std::array<std::uint32_t, 256> literalBits;
        for (std::size_t literal = 0; literal < 256; ++literal)
            literalBits[literal] = literalCode_.Codes[literal] | std::uint32_t(literalCode_.Lengths[literal]) << 16;
        // A copy the compiler can keep in registers.
        BitWriter out = writer;
        for (std::size_t s = 0; s + 1 < steps_.size(); ++s) {
            const Step& step = steps_[s];
            // Most stretches between runs are short: the first three go
            // out without a branch, those not in the stretch with no bits.
            // A match follows, so three bytes are there to read.
            const std::uint32_t first = std::min(step.Literals, 3u);
            for (std::uint32_t k = 0; k < 3; ++k)
                PutLiteral(out, literalBits[data[k]] & -std::uint32_t(k < first));
            out.flush();
            PutLiterals(out, literalBits, data + first, step.Literals - first);
            data += step.Literals;
            out.put(matchBits_[step.MatchLength], matchBitCount_[step.MatchLength]);
            out.flush();
            data += step.MatchLength;
        }
        PutLiterals(out, literalBits, data, steps_.back().Literals);
        out.put(literalCode_.Codes[kEndOfBlock], literalCode_.Lengths[kEndOfBlock]);
        out.flush();
        writer = out;
    }

    [[gnu::always_inline]] static void PutLiteral(BitWriter& out, std::uint32_t bits)
    {
        out.put(bits & 0xFFFF, int(bits >> 16));
    }

    // Three literals of at most 15 bits fit between flushes.
    [[gnu::always_inline]] static void PutLiterals(BitWriter& out, const std::array<std::uint32_t, 256>& literalBits,
                                                   const std::uint8_t* literals, std::uint32_t count)
    {
        std::uint32_t k = 0;
        for (; k + 3 <= count; k += 3) {
            PutLiteral(out, literalBits[literals[k]]);
            PutLiteral(out, literalBits[literals[k + 1]]);
            PutLiteral(out, literalBits[literals[k + 2]]);
            out.flush();
        }
        for (; k < count; ++k)
            PutLiteral(out, literalBits[literals[k]]);
        out.flush();
    }

    // A code length symbol: a length, or a repeat of the last (16) or of
    // zeros (17, 18) with the count in extra bits.
    struct Token {
        std::uint8_t Symbol;
        std::uint8_t ExtraBits;
        std::uint8_t Extra;
    };

    static std::vector<Token> LengthTokens(std::span<const std::uint8_t> lengths)
    {
        std::vector<Token> tokens;
        for (std::size_t i = 0; i < lengths.size();) {
            const std::uint8_t length = lengths[i];
            std::size_t run = 1;
            while (i + run < lengths.size() && lengths[i + run] == length)
                ++run;
            i += run;
            if (length == 0) {
                for (; run >= 11; run -= std::min<std::size_t>(run, 138))
                    tokens.push_back({18, 7, std::uint8_t(std::min<std::size_t>(run, 138) - 11)});
                if (run >= 3) {
                    tokens.push_back({17, 3, std::uint8_t(run - 3)});
                    run = 0;
                }
            } else {
                tokens.push_back({length, 0, 0});
                for (--run; run >= 3; run -= std::min<std::size_t>(run, 6))
                    tokens.push_back({16, 2, std::uint8_t(std::min<std::size_t>(run, 6) - 3)});
            }
            for (; run > 0; --run)
                tokens.push_back({length, 0, 0});
        }
        return tokens;
    }

    std::vector<Step> steps_;
    std::array<std::uint32_t, kLiteralLengthSymbols> literalFrequencies_{};
    std::array<std::uint32_t, kDistanceSymbols> distanceFrequencies_{};
    PrefixCode<kLiteralLengthSymbols> literalCode_;
    PrefixCode<kDistanceSymbols> distanceCode_;
    std::array<std::uint64_t, kMaxMatch + 1> matchBits_{};
    std::array<std::uint8_t, kMaxMatch + 1> matchBitCount_{};
};

RunDeflater::RunDeflater() : coder_(std::make_unique<BlockCoder>()) {}

RunDeflater::~RunDeflater() = default;

std::size_t RunDeflater::bound(std::size_t dataSize)
{
    // A literal takes at most 15 bits and a match at most 35 for three
    // bytes or more: two bytes an input byte at most. Then each block's
    // header and end, the sync flush, and the word the bit writer stores
    // past its last byte.
    const std::size_t blocks = (dataSize + kBlockBytes - 1) / kBlockBytes;
    return 2 * dataSize + blocks * kMaxHeaderBytes + 32;
}

std::size_t RunDeflater::deflate(std::span<const std::uint8_t> data, bool last, std::uint8_t* out)
{
    BitWriter bits(out);
    for (std::size_t begin = 0; begin < data.size(); begin += kBlockBytes) {
        const std::size_t end = std::min(data.size(), begin + kBlockBytes);
        coder_->code(data.data(), begin, end, last && end == data.size(), bits);
    }
    if (data.empty() && last) {
        bits.put(0b011, 3); // a final block with the fixed codes, holding its end alone
        bits.put(0, 7);
    }
    if (!last) {
        bits.put(0, 3); // an empty stored block: its length, 0, and that negated
        bits.alignToByte();
        bits.put(0xFFFF0000, 32);
    }
    return std::size_t(bits.alignToByte() - out);
}

} // namespace fluxel
