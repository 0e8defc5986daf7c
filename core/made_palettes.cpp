/*
 * Builds 256-entry palettes from names, in two kinds. A random palette comes from a number: a
 * closed Catmull-Rom spline runs through three to five OKLab key colours drawn by splitmix64, and
 * the result is kept only if its steps are small and its lightness spread is wide. A gradient
 * palette comes from position=colour stops parsed out of the name. All colour arithmetic is
 * integer and table-driven, so a name decides its bytes without floating point. ApproximatingStops
 * turns any palette back into gradient stops, and Mirrored and Unmirrored reorder entries by one
 * fixed permutation and by its inverse.
 */
#include "made_palettes.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

namespace fluxel {

namespace {

constexpr int kEntries = 256;
constexpr int kLast = kEntries - 1;

// sRGB's decoding, tabled: the linear light of each 8-bit value, 65535 for
// full. Encoding searches it, so no power function (whose last bits differ
// between libraries and processors) decides a colour.
constexpr std::array<std::int32_t, 256> kLinearOfEncoded = {
    0, 20, 40, 60, 80, 99, 119, 139, 159, 179, 199, 219, 241, 264, 288, 313,
    340, 367, 396, 427, 458, 491, 526, 562, 599, 637, 677, 718, 761, 805, 851, 898,
    947, 997, 1048, 1101, 1156, 1212, 1270, 1330, 1391, 1453, 1517, 1583, 1651, 1720, 1790, 1863,
    1937, 2013, 2090, 2170, 2250, 2333, 2418, 2504, 2592, 2681, 2773, 2866, 2961, 3058, 3157, 3258,
    3360, 3464, 3570, 3678, 3788, 3900, 4014, 4129, 4247, 4366, 4488, 4611, 4736, 4864, 4993, 5124,
    5257, 5392, 5530, 5669, 5810, 5953, 6099, 6246, 6395, 6547, 6700, 6856, 7014, 7174, 7335, 7500,
    7666, 7834, 8004, 8177, 8352, 8528, 8708, 8889, 9072, 9258, 9445, 9635, 9828, 10022, 10219, 10417,
    10619, 10822, 11028, 11235, 11446, 11658, 11873, 12090, 12309, 12530, 12754, 12980, 13209, 13440, 13673, 13909,
    14146, 14387, 14629, 14874, 15122, 15371, 15623, 15878, 16135, 16394, 16656, 16920, 17187, 17456, 17727, 18001,
    18277, 18556, 18837, 19121, 19407, 19696, 19987, 20281, 20577, 20876, 21177, 21481, 21787, 22096, 22407, 22721,
    23038, 23357, 23678, 24002, 24329, 24658, 24990, 25325, 25662, 26001, 26344, 26688, 27036, 27386, 27739, 28094,
    28452, 28813, 29176, 29542, 29911, 30282, 30656, 31033, 31412, 31794, 32179, 32567, 32957, 33350, 33745, 34143,
    34544, 34948, 35355, 35764, 36176, 36591, 37008, 37429, 37852, 38278, 38706, 39138, 39572, 40009, 40449, 40891,
    41337, 41785, 42236, 42690, 43147, 43606, 44069, 44534, 45002, 45473, 45947, 46423, 46903, 47385, 47871, 48359,
    48850, 49344, 49841, 50341, 50844, 51349, 51858, 52369, 52884, 53401, 53921, 54445, 54971, 55500, 56032, 56567,
    57105, 57646, 58190, 58737, 59287, 59840, 60396, 60955, 61517, 62082, 62650, 63221, 63795, 64372, 64952, 65535,
};

std::uint8_t Encoded(std::int64_t linear)
{
    // After the clamp, the search finds an entry above linear except at 65535, where upper_bound
    // returns the end. index is never 0, because entry 0 is 0 and is not above any clamped value.
    // Example: linear 30 lies between 20 and 40, is 10 from each, and takes the upper value, 2.
    linear = std::clamp<std::int64_t>(linear, 0, 65535);
    const auto above = std::upper_bound(kLinearOfEncoded.begin(), kLinearOfEncoded.end(), linear);
    const auto index = std::size_t(above - kLinearOfEncoded.begin());
    if (index == kLinearOfEncoded.size())
        return 255;
    // The nearer of the two values around it, the upper one on a tie.
    return std::uint8_t(kLinearOfEncoded[index] - linear <= linear - kLinearOfEncoded[index - 1] ? index : index - 1);
}

// OKLab, its three coordinates scaled by 4096, turned into 8-bit sRGB by
// Ottosson's matrices in 12-bit fixed point; colours outside the screen's
// gamut are clipped in linear light.
struct Lab {
    std::int64_t L, A, B;
};

std::array<std::uint8_t, 3> Rgb(const Lab& c)
{
    // The three responses come from lightness plus the 4096-scaled opponent terms; the shift
    // divides by 4096 and rounds negatives toward minus infinity.
    const std::int64_t l = c.L + ((1623 * c.A + 884 * c.B) >> 12);
    const std::int64_t m = c.L + ((-432 * c.A - 262 * c.B) >> 12);
    const std::int64_t s = c.L + ((-367 * c.A - 5290 * c.B) >> 12);
    // Cubes of 4096ths are 2^36ths; 2^16ths after the shift.
    const std::int64_t l3 = (l * l * l) >> 20;
    const std::int64_t m3 = (m * m * m) >> 20;
    const std::int64_t s3 = (s * s * s) >> 20;
    // The cubed responses go to linear RGB through the second matrix, also in 4096ths. Encoded
    // clamps each channel to 0..65535, which is where out-of-gamut colours clip.
    return {Encoded((16698 * l3 - 13548 * m3 + 946 * s3) >> 12), Encoded((-5196 * l3 + 10690 * m3 - 1398 * s3) >> 12),
            Encoded((-17 * l3 - 2881 * m3 + 6994 * s3) >> 12)};
}

// The random palettes' own numbers (splitmix64), never the picture's
// random state.
class Draws {
public:
    explicit Draws(std::uint32_t seed) : state_(seed) {}

    // A number from low to high, both included.
    std::int64_t between(std::int64_t low, std::int64_t high)
    {
        state_ += 0x9E3779B97F4A7C15u;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        z ^= z >> 31;
        // The modulo folds the 64-bit output onto the high - low + 1 values, so high must not be
        // below low.
        return low + std::int64_t(z % std::uint64_t(high - low + 1));
    }

private:
    std::uint64_t state_;
};

// A key colour of the loop, at a lightness from low to high and with a
// chroma from 0.07 to 0.2, in a hue of its own.
Lab DrawKey(Draws& draws, std::int64_t lowL, std::int64_t highL)
{
    // 287 and 819 are 0.07 and 0.2 in 4096ths. A and B are drawn in the square and redrawn until
    // their length falls in that ring, so the hue can point anywhere on the circle.
    constexpr std::int64_t kLeast = 287, kMost = 819;
    Lab key{draws.between(lowL, highL), 0, 0};
    do {
        key.A = draws.between(-kMost, kMost);
        key.B = draws.between(-kMost, kMost);
    } while (key.A * key.A + key.B * key.B < kLeast * kLeast || key.A * key.A + key.B * key.B > kMost * kMost);
    return key;
}

// Catmull-Rom through p1 and p2 at u/1024 of the way.
std::int64_t Spline(std::int64_t p0, std::int64_t p1, std::int64_t p2, std::int64_t p3, std::int64_t u)
{
    // Scaling by 1024 cubed keeps every term of the cubic an integer. With u = 0 the sum is 2 * p1
    // * s^3, so the result is exactly p1, and each key shows unchanged where its segment starts.
    constexpr std::int64_t s = 1024;
    const std::int64_t sum = 2 * p1 * s * s * s + (p2 - p0) * u * s * s + (2 * p0 - 5 * p1 + 4 * p2 - p3) * u * u * s +
                             (3 * (p1 - p2) + p3 - p0) * u * u * u;
    return sum / (2 * s * s * s);
}

Palette LoopThrough(const std::vector<Lab>& keys)
{
    const auto count = std::int64_t(keys.size());
    // Indices wrap both ways, so segment n uses keys n - 1 to n + 2 modulo count, and the curve
    // closes on itself.
    const auto key = [&](std::int64_t i) -> const Lab& { return keys[std::size_t((i + count) % count)]; };
    Palette palette{};
    for (int i = 1; i < kEntries; ++i) {
        // Entries 1 to 255 spread over the count segments in 1024ths. For three keys, entry 128
        // gets t = 127 * 3072 / 255 = 1529, which is segment 1 at u = 505. Entry 255 stays below
        // count * 1024, so key 0 is not repeated at the end.
        const std::int64_t t = std::int64_t(i - 1) * count * 1024 / kLast;
        const std::int64_t n = t / 1024, u = t % 1024;
        const Lab& p0 = key(n - 1);
        const Lab& p1 = key(n);
        const Lab& p2 = key(n + 1);
        const Lab& p3 = key(n + 2);
        const auto rgb = Rgb({Spline(p0.L, p1.L, p2.L, p3.L, u), Spline(p0.A, p1.A, p2.A, p3.A, u),
                              Spline(p0.B, p1.B, p2.B, p3.B, u)});
        std::copy(rgb.begin(), rgb.end(), palette.begin() + 3 * i);
    }
    // Entry 0 takes entry 1's colour.
    std::copy(palette.begin() + 3, palette.begin() + 6, palette.begin());
    return palette;
}

int SquaredStep(const Palette& palette, int from, int to)
{
    int sum = 0;
    for (int c = 0; c < 3; ++c) {
        const int d = palette[std::size_t(3 * from + c)] - palette[std::size_t(3 * to + c)];
        sum += d * d;
    }
    return sum;
}

bool FlowsForTheRotation(const Palette& palette)
{
    // The luma weights sum to 10000, so 255 * 10000 is the highest lightness an entry can have and
    // a safe start for the minimum.
    int lightest = 0, darkest = 255 * 10000;
    for (int i = 1; i < kEntries; ++i) {
        // Every step, including the wrap from 255 back to 1, may move at most 16 in RGB distance.
        // The lightness spread must reach 80 of 255.
        if (SquaredStep(palette, i, i == kLast ? 1 : i + 1) > 16 * 16)
            return false;
        const int light = 2126 * palette[std::size_t(3 * i)] + 7152 * palette[std::size_t(3 * i + 1)] +
                          722 * palette[std::size_t(3 * i + 2)];
        lightest = std::max(lightest, light);
        darkest = std::min(darkest, light);
    }
    return lightest - darkest >= 80 * 10000;
}

// Two key hues at least a right angle apart, so no loop stays in one hue.
bool SpansHues(const std::vector<Lab>& keys)
{
    for (std::size_t i = 0; i < keys.size(); ++i)
        for (std::size_t j = i + 1; j < keys.size(); ++j)
            if (keys[i].A * keys[j].A + keys[i].B * keys[j].B <= 0)
                return true;
    return false;
}

std::uint8_t Rounded(int numerator, int denominator) // halves up; both non-negative
{
    // Example: 5 / 2 gives (10 + 2) / 4 = 3.
    return std::uint8_t((2 * numerator + denominator) / (2 * denominator));
}

[[noreturn]] void Refuse(std::string_view name, const std::string& why)
{
    throw MadePaletteError("palette '" + std::string(name) + "': " + why);
}

int ParsePosition(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts a leading minus sign, so the range check is left to the caller. Empty
    // text and trailing characters are refused here.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        throw MadePaletteError("a stop's position is a number from 0 to 255, not '" + std::string(text) + "'");
    return value;
}

std::uint8_t HexPair(std::string_view pair)
{
    unsigned value = 0;
    // Reads exactly the first two characters; ParseGradientStops has checked that they are
    // hexadecimal.
    std::from_chars(pair.data(), pair.data() + 2, value, 16);
    return std::uint8_t(value);
}

} // namespace

bool NamesMadePalette(std::string_view name)
{
    return name.starts_with(kRandomPalettePrefix) || name.starts_with(kGradientPrefix);
}

bool IsMadePaletteName(std::string_view name)
{
    // Validity is decided by building the palette. Only MadePaletteError counts as invalid; other
    // exceptions pass through.
    if (!NamesMadePalette(name))
        return false;
    try {
        MakePalette(name);
        return true;
    } catch (const MadePaletteError&) {
        return false;
    }
}

Palette MakePalette(std::string_view name)
{
    // Gradient names are tested first. Any other name is read as a random palette whose number
    // starts after the random prefix's length.
    if (name.starts_with(kGradientPrefix)) {
        std::vector<GradientStop> stops;
        try {
            stops = ParseGradientStops(name.substr(kGradientPrefix.size()));
        } catch (const MadePaletteError& error) {
            // The stop's own message is thrown again with the palette's name in front of it.
            Refuse(name, error.what());
        }
        return GradientPalette(stops);
    }
    const std::string_view number = name.substr(kRandomPalettePrefix.size());
    std::uint32_t value = 0;
    // Parsing into 32 bits refuses signs, values past 4294967295 and trailing characters.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || error != std::errc{} || end != number.data() + number.size())
        Refuse(name, "a random palette takes a number from 0 to 4294967295");
    return RandomPalette(value);
}

Palette RandomPalette(std::uint32_t number)
{
    // The same number always gives the same draws, and so the same palette.
    Draws draws(number);
    // Rarely a loop steps too far where the gamut clips it, or keeps to one
    // hue: the next draws then make another, and the grey loop below ends a
    // search that, against all odds, finds none.
    for (int attempt = 0; attempt < 64; ++attempt) {
        // Key 0 is dark and key 1 is light; the rest lie in between. The Fisher-Yates shuffle
        // below then places them anywhere on the loop.
        std::vector<Lab> keys(std::size_t(draws.between(3, 5)));
        keys[0] = DrawKey(draws, 1150, 1720); // dark
        keys[1] = DrawKey(draws, 3280, 3800); // light
        for (std::size_t i = 2; i < keys.size(); ++i)
            keys[i] = DrawKey(draws, 1640, 3600);
        for (std::size_t i = keys.size() - 1; i > 0; --i)
            std::swap(keys[i], keys[std::size_t(draws.between(0, std::int64_t(i)))]);
        if (!SpansHues(keys))
            continue;
        const Palette palette = LoopThrough(keys);
        if (FlowsForTheRotation(palette))
            return palette;
    }
    // Two grey keys with zero chroma.
    return LoopThrough({{1400, 0, 0}, {3500, 0, 0}});
}

std::string RandomPaletteName(std::uint32_t number)
{
    return std::string(kRandomPalettePrefix) + std::to_string(number);
}

Palette GradientPalette(std::span<const GradientStop> stops)
{
    Palette palette{};
    std::size_t next = 1;
    for (int i = 0; i < kEntries; ++i) {
        // The stops must rise, with the first at 0 and the last at 255, as ParseGradientStops
        // returns them. Then next never runs past the last stop and span is never zero. At a
        // stop's own position the weight falls wholly on that stop. Example: from 0 to 255 in red,
        // entry 128 gets Rounded(255 * 128, 255) = 128.
        while (stops[next].Position < i)
            ++next;
        const GradientStop& a = stops[next - 1];
        const GradientStop& b = stops[next];
        const int span = b.Position - a.Position;
        for (int c = 0; c < 3; ++c)
            palette[std::size_t(3 * i + c)] =
                Rounded(a.Colour[std::size_t(c)] * (b.Position - i) + b.Colour[std::size_t(c)] * (i - a.Position), span);
    }
    return palette;
}

std::vector<GradientStop> ParseGradientStops(std::string_view text)
{
    std::vector<GradientStop> stops;
    // The loop runs once more after the last comma. An empty text or a trailing comma therefore
    // gives an empty stop, which is refused for lacking '='.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view stop = text.substr(start, comma - start);
        start = comma + 1;
        const std::size_t equals = stop.find('=');
        if (equals == std::string_view::npos)
            throw MadePaletteError("a stop is POSITION=#RRGGBB, not '" + std::string(stop) + "'");
        const int position = ParsePosition(stop.substr(0, equals));
        if (position < 0 || position > kLast)
            throw MadePaletteError("a stop's position goes from 0 to 255, not " + std::to_string(position));
        // Positions must rise strictly, so a repeated position is refused too.
        if (!stops.empty() && position <= stops.back().Position)
            throw MadePaletteError("the stops' positions rise: " + std::to_string(position) + " follows " +
                                   std::to_string(stops.back().Position));
        const std::string_view colour = stop.substr(equals + 1);
        // The colour is exactly '#' and six hexadecimal digits, in either case.
        if (colour.size() != 7 || colour[0] != '#' ||
            colour.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string_view::npos)
            throw MadePaletteError("a stop's colour is #RRGGBB in hexadecimal, not '" + std::string(colour) + "'");
        stops.push_back({position, {HexPair(colour.substr(1)), HexPair(colour.substr(3)), HexPair(colour.substr(5))}});
    }
    if (stops.size() < 2 || stops.front().Position != 0 || stops.back().Position != kLast)
        throw MadePaletteError("a gradient has two or more stops, the first at 0 and the last at 255");
    return stops;
}

std::string GradientName(std::span<const GradientStop> stops)
{
    // Uppercase hex. The name parses back through ParseGradientStops to the same stops.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string name(kGradientPrefix);
    for (const GradientStop& stop : stops) {
        if (name.size() > kGradientPrefix.size())
            name += ',';
        name += std::to_string(stop.Position) + "=#";
        for (const std::uint8_t channel : stop.Colour) {
            name += kDigits[channel >> 4];
            name += kDigits[channel & 15];
        }
    }
    return name;
}

std::vector<GradientStop> ApproximatingStops(const Palette& palette)
{
    const auto stopAt = [&](int entry) {
        return GradientStop{entry, {palette[std::size_t(3 * entry)], palette[std::size_t(3 * entry + 1)],
                                    palette[std::size_t(3 * entry + 2)]}};
    };
    std::vector<GradientStop> stops = {stopAt(0), stopAt(kLast)};
    while (stops.size() < kMostApproximatingStops) {
        const Palette gradient = GradientPalette(stops);
        // worstError starts at the tolerance squared, so only an entry with a larger squared RGB
        // error can become worst. When none does, worst stays 0 and the search ends.
        int worst = 0, worstError = kApproximationTolerance * kApproximationTolerance;
        for (int i = 1; i < kLast; ++i) {
            int error = 0;
            for (int c = 0; c < 3; ++c) {
                const int d = gradient[std::size_t(3 * i + c)] - palette[std::size_t(3 * i + c)];
                error += d * d;
            }
            if (error > worstError) {
                worst = i;
                worstError = error;
            }
        }
        if (worst == 0)
            break;
        // The gradient matches the palette exactly at its stops, so worst is never a position
        // already present. upper_bound keeps the stops in rising order.
        stops.insert(std::upper_bound(stops.begin(), stops.end(), worst,
                                      [](int entry, const GradientStop& stop) { return entry < stop.Position; }),
                     stopAt(worst));
    }
    return stops;
}

namespace {

// The entry of the palette that entry i of the mirrored one shows.
int MirroredEntry(int i)
{
    // Odd entries 1 to 255 are shown going up, at mirrored 1 to 128. Even entries 254 down to 2
    // follow, at 129 to 255: 129 shows 254 and 255 shows 2. Every entry is used exactly once.
    return i == 0 ? 0 : i <= 128 ? 1 + 2 * (i - 1) : 2 * (kLast - i) + 2;
}

void CopyEntry(const Palette& from, int fromEntry, Palette& to, int toEntry)
{
    std::copy_n(from.begin() + 3 * fromEntry, 3, to.begin() + 3 * toEntry);
}

} // namespace

Palette Mirrored(const Palette& palette)
{
    Palette there{};
    for (int i = 0; i < kEntries; ++i)
        CopyEntry(palette, MirroredEntry(i), there, i);
    return there;
}

Palette Unmirrored(const Palette& mirrored)
{
    Palette palette{};
    // Each entry is written back where Mirrored took it from, so Unmirrored(Mirrored(p)) equals p.
    for (int i = 0; i < kEntries; ++i)
        CopyEntry(mirrored, i, palette, MirroredEntry(i));
    return palette;
}

} // namespace fluxel
