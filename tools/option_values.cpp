#include "option_values.h"

#include "ascii.h"
#include "gimp_palette.h"
#include "made_palettes.h"
#include "number_text.h"
#include "palettes.h"

namespace fluxel {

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
        throw UsageError("unknown palette '" + text + "' (see --list-palettes)");
    return AsciiLowered(text);
}

std::uint32_t ParseSeed(const std::string& text)
{
    const auto seed = ParseNumber<std::uint32_t>(text);
    if (!seed)
        throw UsageError("--seed wants an integer from 0 to 4294967295, not '" + text + "'");
    return *seed;
}

} // namespace fluxel
