#include "option_values.h"

#include "ascii.h"
#include "gimp_palette.h"
#include "made_palettes.h"
#include "number_text.h"
#include "palettes.h"
#include "rotation_speed.h"

#include <algorithm>
#include <numeric>

namespace fluxel {

namespace {

// A name at most this many edits from a built-in one is taken for a slip
// of the keyboard, as git takes a mistyped command.
constexpr std::size_t kMaxSuggestionEdits = 2;

// The letters to insert, delete or change, or pairs of neighbours to swap,
// to turn one text into the other (optimal string alignment).
std::size_t EditDistance(std::string_view from, std::string_view to)
{
    // Three rows of the table: the one being filled and the two before it.
    std::vector<std::size_t> beforeLast(to.size() + 1), last(to.size() + 1), row(to.size() + 1);
    std::iota(last.begin(), last.end(), std::size_t{0});
    for (std::size_t i = 1; i <= from.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= to.size(); ++j) {
            const bool same = from[i - 1] == to[j - 1];
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1])
                row[j] = std::min(row[j], beforeLast[j - 2] + 1);
        }
        std::swap(beforeLast, last);
        std::swap(last, row);
    }
    return last[to.size()];
}

// ": did you mean 'a'?" for the built-in name nearest to a name that is
// none ("'a' or 'b'" where several are as near); nothing where none is near.
std::string Suggestion(std::string_view name)
{
    const std::string lowered = AsciiLowered(name);
    std::size_t nearest = kMaxSuggestionEdits;
    std::vector<std::string> names;
    for (const std::string& candidate : PaletteNames()) {
        const std::size_t distance = EditDistance(lowered, candidate);
        // Fewer edits than letters typed: two edits turn any two letters
        // into any other two.
        if (distance > nearest || distance >= lowered.size())
            continue;
        if (distance < nearest)
            names.clear();
        nearest = distance;
        names.push_back(candidate);
    }
    if (names.empty())
        return {};
    std::string text = ": did you mean '" + names.front();
    for (std::size_t i = 1; i < names.size(); ++i)
        text += "' or '" + names[i];
    return text + "'?";
}

} // namespace

OptionArgument::OptionArgument(const std::string& argument, const std::vector<std::string>& arguments,
                               std::size_t& index)
    : name_(argument), arguments_(arguments), index_(index)
{
    const std::size_t equals = argument.find('=');
    if (argument.starts_with("--") && equals != std::string::npos) {
        name_ = argument.substr(0, equals);
        inlineValue_ = argument.substr(equals + 1);
    }
}

std::string OptionArgument::value()
{
    if (inlineValue_)
        return *inlineValue_;
    if (index_ + 1 >= arguments_.size())
        throw UsageError(name_ + " wants a value");
    return arguments_[++index_];
}

void OptionArgument::flag() const
{
    if (inlineValue_)
        throw UsageError(name_ + " takes no value");
}

std::int32_t ParseFactor(const std::string& text)
{
    const auto factor = ParseNumber<std::int32_t>(text);
    if (!factor)
        throw UsageError("--factor wants an integer from -2147483648 to 2147483647, not '" + text + "'");
    return Absolute32(*factor);
}

std::string ParsePalette(const std::string& text)
{
    if (NamesPaletteFile(text))
        return text; // read once the options are all known
    if (NamesMadePalette(text)) {
        try {
            MakePalette(text);
        } catch (const MadePaletteError& error) {
            throw UsageError(error.what());
        }
        return text;
    }
    if (FindStoredPalette(PaletteKey(text)).empty())
        throw UsageError("unknown palette '" + text + "'" + Suggestion(text) + " (see --list-palettes)");
    return AsciiLowered(text);
}

std::uint32_t ParseSeed(const std::string& text)
{
    const auto seed = ParseNumber<std::uint32_t>(text);
    if (!seed)
        throw UsageError("--seed wants an integer from 0 to 4294967295, not '" + text + "'");
    return *seed;
}

int ParseSpeed(const std::string& text)
{
    const auto speed = ParseNumber<int>(text);
    if (!speed || *speed < -kFastestRotationSpeed || *speed > kFastestRotationSpeed ||
        (*speed > -kSlowestRotationSpeed && *speed < kSlowestRotationSpeed))
        throw UsageError("--speed wants ticks a second from " + std::to_string(kSlowestRotationSpeed) + " to " +
                         std::to_string(kFastestRotationSpeed) + ", negative for backwards, not '" + text + "'");
    return *speed;
}

} // namespace fluxel
