/*
 * Turns GIMP palette text into a Palette's 256 entries and back. ParseGimpPalette walks the text
 * line by line, requiring the header first and skipping blank, '#', Name: and Columns: lines. It
 * takes each other line's first three words as a colour through ParseColour, then lets Spread
 * interpolate the 2 to 256 colours over the entries. ReadGimpPalette feeds it a regular file of at
 * most kMaxFileBytes, and GimpPaletteText writes one line per entry.
 */
#include "gimp_palette.h"

#include "ascii.h"
#include "input_file.h"
#include "made_palettes.h"
#include "output_file.h"
#include "utf8.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace fluxel {

namespace {

using Reason = PaletteFileError::Reason;
using Colour = std::array<int, 3>;

constexpr int kEntries = 256;
constexpr std::string_view kHeader = "GIMP Palette";
// Far more than 256 named colours and comments take; a larger file (or an
// endless one, a device) is no palette file.
constexpr std::size_t kMaxFileBytes = 1 << 20;

std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    // find_last_not_of cannot fail once a first non-blank was found, so the length runs from the
    // first through the last non-blank.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The next blank-separated word of text, taken off it.
std::string_view NextWord(std::string_view& text)
{
    text = Trimmed(text);
    // With no blank left, find_first_of gives npos and the min takes the whole rest as the word;
    // on empty text the word is empty.
    const auto end = std::min(text.find_first_of(" \t"), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

// The colour of a line "R G B [name]".
Colour ParseColour(std::string_view line, int lineNumber)
{
    Colour colour;
    std::string_view rest = line;
    for (int& channel : colour) {
        const std::string_view word = NextWord(rest);
        // Only the digits after a leading minus are checked, so '-5' passes here and fails the
        // range test below as OutOfRange, while '+5', '5x' or a missing word is a BadLine.
        const bool negative = word.starts_with('-');
        const std::string_view digits = word.substr(negative ? 1 : 0);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
            throw PaletteFileError(Reason::BadLine,
                                   "line " + std::to_string(lineNumber) + " is no colour 'R G B': '" +
                                       EscapedText(line) + "'",
                                   lineNumber);
        long long value = 0;
        // A number too long for long long makes from_chars report an error, also OutOfRange; words
        // after the third are never read.
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (error != std::errc{} || value < 0 || value > 255)
            throw PaletteFileError(Reason::OutOfRange,
                                   "line " + std::to_string(lineNumber) + ": colour values go from 0 to 255, not " +
                                       std::string(word),
                                   lineNumber);
        channel = int(value);
    }
    return colour;
}

// n colours over 256 entries: entry i at p = i(n-1)/255 = low + r/255, its
// channels (a(255-r) + b r)/255 rounded half up, in integers.
Palette Spread(const std::vector<Colour>& colours)
{
    const int steps = int(colours.size()) - 1;
    Palette palette;
    for (int i = 0; i < kEntries; ++i) {
        // Two colours, black then white, give steps 1; entry 128 has low 0 and r 128, so each
        // channel is (2*(255*128) + 255)/510 = 128, the added 255 over twice the divisor rounding
        // half up.
        const int low = i * steps / (kEntries - 1);
        const int r = i * steps % (kEntries - 1);
        const Colour& a = colours[std::size_t(low)];
        // With r 0 the entry sits on colour low, so the last entry, whose low equals steps, never
        // reads past the list; with 256 colours r is always 0.
        const Colour& b = colours[std::size_t(r == 0 ? low : low + 1)];
        for (int c = 0; c < 3; ++c)
            palette[std::size_t(3 * i + c)] =
                std::uint8_t((2 * (a[c] * (kEntries - 1 - r) + b[c] * r) + (kEntries - 1)) / (2 * (kEntries - 1)));
    }
    return palette;
}

} // namespace

bool NamesPaletteFile(std::string_view name)
{
    return name.size() >= kPaletteFileExtension.size() &&
           AsciiLowered(name.substr(name.size() - kPaletteFileExtension.size())) == kPaletteFileExtension;
}

Palette ParseGimpPalette(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF")) // the byte order mark some Windows editors write
        text.remove_prefix(3);
    std::vector<Colour> colours;
    int lineNumber = 0;
    // The lineNumber test runs the loop once on empty text, so empty input fails with NoHeader
    // rather than TooFewColours.
    while (!text.empty() || lineNumber == 0) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = Trimmed(text.substr(0, end));
        // Without a final newline, end + 1 exceeds the size, hence the min.
        text.remove_prefix(std::min(text.size(), end + 1));
        ++lineNumber;
        if (lineNumber == 1) {
            if (line != kHeader)
                throw PaletteFileError(Reason::NoHeader, "no GIMP palette: its first line is not 'GIMP Palette'", 1);
            continue;
        }
        if (line.empty() || line.starts_with('#') || line.starts_with("Name:") || line.starts_with("Columns:"))
            continue;
        // Checked before adding, so the 257th colour line is the one reported.
        if (colours.size() == kEntries)
            throw PaletteFileError(Reason::TooManyColours, "more than 256 colours: a palette holds at most 256",
                                   lineNumber);
        colours.push_back(ParseColour(line, lineNumber));
    }
    if (colours.size() < 2)
        throw PaletteFileError(Reason::TooFewColours,
                               std::to_string(colours.size()) +
                                   (colours.size() == 1 ? " colour" : " colours") +
                                   ": a palette wants 2 to 256, spread over its 256 entries");
    return Spread(colours);
}

Palette ReadGimpPalette(const std::string& path)
{
    const auto unreadable = [&](int errorCode) {
        return PaletteFileError(Reason::Unreadable,
                                "cannot read palette file " + path + ": " +
                                    (errorCode == 0 ? "not a regular file" : std::strerror(errorCode)),
                                0, errorCode);
    };
    const InputFile input = OpenRegularFile(path);
    if (!input.File)
        throw unreadable(input.ErrorCode);
    std::FILE* const file = input.File.get();
    // One byte more than the limit is read, so a full buffer shows the file is larger than
    // kMaxFileBytes.
    std::string text(kMaxFileBytes + 1, '\0');
    // Cleared so that a read error which leaves errno unset is reported as EIO rather than a stale
    // code.
    errno = 0;
    text.resize(std::fread(text.data(), 1, text.size(), file));
    if (std::ferror(file))
        throw unreadable(errno != 0 ? errno : EIO);
    if (text.size() > kMaxFileBytes)
        throw unreadable(EFBIG);
    // Parse errors are rethrown with the path in front, keeping their reason, line and error code.
    try {
        return ParseGimpPalette(text);
    } catch (const PaletteFileError& error) {
        throw PaletteFileError(error.reason(), "palette file " + path + ": " + error.what(), error.line(),
                               error.errorCode());
    }
}

Palette LoadNamedPalette(const std::string& name)
{
    if (NamesPaletteFile(name))
        return ReadGimpPalette(name);
    if (NamesMadePalette(name))
        return MakePalette(name);
    Palette palette;
    LoadStoredPalette(palette, name);
    return palette;
}

std::string PaletteTitle(std::string_view paletteName)
{
    return NamesPaletteFile(paletteName) ? std::filesystem::path(paletteName).stem().string()
                                         : std::string(paletteName);
}

std::string GimpPaletteText(const Palette& palette, std::string_view paletteName)
{
    std::string name = PaletteTitle(paletteName);
    // A newline in the name would end the Name: line early and leave the rest as a line of its
    // own.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < ' ')
            c = ' '; // one line
    // 16 columns show the 256 colours as a square in GIMP's palette editor.
    std::string text = std::string(kHeader) + "\nName: " + name + "\nColumns: 16\n#\n";
    // The longest line, '255 255 255\tIndex 255\n', is 22 characters, well within the buffer with
    // its terminator.
    char line[32];
    for (int i = 0; i < kEntries; ++i) {
        std::snprintf(line, sizeof line, "%3d %3d %3d\tIndex %d\n", palette[3 * i], palette[3 * i + 1],
                      palette[3 * i + 2], i);
        text += line;
    }
    return text;
}

void WriteGimpPalette(const std::string& path, const Palette& palette, std::string_view paletteName)
{
    const std::string text = GimpPaletteText(palette, paletteName);
    OutputFile file(path);
    file.write(text.data(), text.size());
    file.commit();
}

} // namespace fluxel
