/*
 * Writes a recipe's values as the texts kept in a PNG and as the fluxel-render command line that
 * makes the picture again, and parses the size and bake texts back. RecipeTexts builds the key and
 * value list from the recipe and ends it with the command from RenderCommandLine. Both spell sizes
 * and bakes through SizeText and BakesText, so the texts and the command give each value the same
 * way. ShellQuoted turns the palette name and output path into single shell words.
 */
#include "record_texts.h"

#include "number_text.h"
#include "picture_defaults.h"
#include "utf8.h"

namespace fluxel {

namespace {

// Single quotes keep any file name intact in a POSIX shell. A name that is
// not UTF-8 (made in another encoding) would not read back from the
// record as the same bytes: there the bytes that are no UTF-8 are written
// as \xNN in $'...' quotes (bash, zsh, ksh and POSIX.1-2024 shells), and
// the command stays UTF-8 text.
std::string ShellQuoted(std::string_view text)
{
    // '#' begins a comment only where a word begins.
    if (!text.empty() && !text.starts_with('#') &&
        text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./+,:=#") ==
            std::string_view::npos)
        return std::string(text);
    // A UTF-8 name is put whole in single quotes. Each quote inside closes the quotes, adds an
    // escaped quote and opens them again, so it's becomes 'it'\''s'.
    if (IsUtf8(text)) {
        std::string quoted = "'";
        for (char c : text)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string quoted = "$'";
    // The loop walks the text sequence by sequence. A length of 0 marks a byte that starts no
    // UTF-8 sequence, and that byte is written as \xNN: byte 0xE9 gives 0xE9 >> 4 = 14, 'e', and
    // 0xE9 & 15 = 9, giving \xe9.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceAt(text, i);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(text[i++]);
            quoted += {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 15]};
            continue;
        }
        const char c = text[i];
        // Inside $'...' a backslash starts an escape and a single quote ends the quotes, so both
        // get a backslash in front.
        if (length == 1 && (c == '\'' || c == '\\'))
            quoted += '\\';
        quoted.append(text.substr(i, length));
        i += length;
    }
    return quoted + "'";
}

} // namespace

std::string SizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

std::optional<PictureSize> ParseSizeText(std::string_view text)
{
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos)
        return std::nullopt;
    // Both sides are read as long long, so a side too large for int still gives a PictureSize that
    // WithinPictureLimits can refuse.
    const auto width = ParseNumber<long long>(text.substr(0, x));
    const auto height = ParseNumber<long long>(text.substr(x + 1));
    if (!width || !height || *width < 1 || *height < 1)
        return std::nullopt;
    return PictureSize{*width, *height};
}

bool WithinPictureLimits(PictureSize size)
{
    // Through && the area is only multiplied once both sides are at most kMaxSide.
    return size.Width <= kMaxSide && size.Height <= kMaxSide && size.Width * size.Height <= kMaxPixels;
}

std::string BakesText(const std::vector<std::int32_t>& counts)
{
    // The counts are joined by commas, so {3, 0, 12} gives "3,0,12", and an empty list gives an
    // empty text.
    std::string text;
    for (const std::int32_t count : counts) {
        if (!text.empty())
            text += ',';
        text += std::to_string(count);
    }
    return text;
}

std::optional<std::vector<std::int32_t>> ParseBakesText(std::string_view text)
{
    std::vector<std::int32_t> counts;
    // For the last piece comma is npos, and substr then takes everything after start. "3,12"
    // parses "3", then "12", and returns {3, 12}. A negative count refuses the whole text.
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        const auto count = ParseNumber<std::int32_t>(text.substr(start, comma - start));
        if (!count || *count < 0)
            return std::nullopt;
        counts.push_back(*count);
        if (comma == std::string_view::npos)
            return counts;
        start = comma + 1;
    }
}

std::string RenderCommandLine(const PictureRecipe& recipe, std::string_view output, int pageSpeed)
{
    std::string command = "fluxel-render --seed " + std::to_string(recipe.Seed) + " --size " + SizeText(recipe.Width, recipe.Height) +
                          " --factor " + std::to_string(recipe.Factor) + " --palette " + ShellQuoted(recipe.PaletteName);
    if (recipe.PaletteMirrored)
        command += " --mirror";
    if (recipe.Edges == Tiling::Seamless)
        command += " --tileable";
    if (!recipe.Bakes.empty())
        command += " --bake " + BakesText(recipe.Bakes);
    if (recipe.Ticks != 0)
        command += " --ticks " + std::to_string(recipe.Ticks);
    // Only a speed other than the default adds --speed. RecipeTexts passes none, so a picture's
    // record never has it.
    if (pageSpeed != kDefaultRotationSpeed)
        command += " --speed " + std::to_string(pageSpeed);
    // "--" ends the options, so that a name starting with '-' is no option.
    return command + (output.starts_with('-') ? " -- " : " ") + ShellQuoted(output);
}

std::vector<PngText> RecipeTexts(const PictureRecipe& recipe, std::string_view output)
{
    // Seed, Size, Factor and Palette are always written. Mirror, Tiling, Bakes and Ticks are added
    // only where the recipe differs from a plain picture, just as the command line adds their
    // options.
    std::vector<PngText> texts = {
        {"Software", "Fluxel"},
        {"Seed", std::to_string(recipe.Seed)},
        {"Size", SizeText(recipe.Width, recipe.Height)},
        {"Factor", std::to_string(recipe.Factor)},
        {"Palette", recipe.PaletteName},
    };
    if (recipe.PaletteMirrored)
        texts.push_back({"Mirror", std::string(kMirroredText)});
    if (recipe.Edges == Tiling::Seamless)
        texts.push_back({"Tiling", std::string(kSeamlessText)});
    if (!recipe.Bakes.empty())
        texts.push_back({"Bakes", BakesText(recipe.Bakes)});
    if (recipe.Ticks != 0)
        texts.push_back({"Ticks", std::to_string(recipe.Ticks)});
    // The command comes last, after the values it repeats.
    texts.push_back({"Command", RenderCommandLine(recipe, output)});
    return texts;
}

} // namespace fluxel
