#include "render_options.h"

#include "ascii.h"
#include "gimp_palette.h"
#include "html_page.h"
#include "number_text.h"
#include "palettes.h"
#include "video_loop.h"

#include <charconv>
#include <limits>

namespace fluxel {

const char* const kRenderUsage =
    "Usage: fluxel-render [options] OUTPUT\n"
    "Renders a fractal cloud picture to OUTPUT; the extension picks the format:\n"
    "  .png  the coloured picture (indexed, the palette as colour table)\n"
    "  .ppm  the coloured picture (binary P6)\n"
    "  .pgm  the height map values themselves (binary P5)\n"
    "  .html a web page that shows the picture and rotates its colours (at most\n"
    "        16384 pixels a side)\n"
    "  .mp4  one loop of the colour rotation as H.264 video: 255 frames at 50 a\n"
    "        second showing ticks N+1 to N+255 for --ticks N\n"
    "  .webm the same loop as VP9 video\n"
    "  .gpl  the palette alone, as a GIMP palette file of 256 colours\n"
    "\n"
    "Options:\n"
    "  --size WxH        picture size in pixels (default 600x588, at most 1000000\n"
    "                    a side and 1000000000 pixels)\n"
    "  --factor N        roughness, a 32-bit integer; its absolute value is used\n"
    "                    (default 1)\n"
    "  --palette NAME    one of --list-palettes, any letter case (default firestrm),\n"
    "                    or a GIMP palette file NAME.gpl: 256 colours as they\n"
    "                    stand, 2 to 255 spread evenly over the 256 entries\n"
    "  --seed N          random state before the first draw, 0..4294967295\n"
    "                    (default: milliseconds since midnight UTC, printed on\n"
    "                    standard error)\n"
    "  --ticks N         show the picture as tick N of a colour rotation shows it\n"
    "                    (0..2147483647; default 0, no rotation)\n"
    "  --bake C1,C2,...  before colouring, carry rotations stopped after C1, C2,\n"
    "                    ... ticks into the map, in that order\n"
    "  --timings         print the time of the generation and that of colouring\n"
    "                    and writing the file\n"
    "  --list-palettes   print the palette names and exit\n"
    "  --help            print this help and exit\n"
    "  --version         print the version and exit\n"
    "  --                end of the options: OUTPUT may start with '-'\n";

namespace {


void ParseSize(const std::string& text, PictureRecipe& recipe)
{
    const auto x = text.find('x');
    const auto width = ParseNumber<long long>(std::string_view(text).substr(0, x));
    const auto height =
        x == std::string::npos ? std::nullopt : ParseNumber<long long>(std::string_view(text).substr(x + 1));
    if (!width || !height || *width < 1 || *height < 1)
        throw UsageError("--size wants WIDTHxHEIGHT with both at least 1, as in 600x588, not '" + text + "'");
    if (*width > kMaxSide || *height > kMaxSide || *width * *height > kMaxPixels)
        throw UsageError("--size " + text + " is too large: at most " + std::to_string(kMaxSide) + " a side and " +
                         std::to_string(kMaxPixels) + " pixels");
    recipe.Width = int(*width);
    recipe.Height = int(*height);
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

std::int32_t ParseTickCount(const std::string& option, std::string_view text)
{
    const auto count = ParseNumber<std::int32_t>(text);
    if (!count || *count < 0)
        throw UsageError(option + " wants tick counts from 0 to 2147483647, not '" + std::string(text) + "'");
    return *count;
}

std::vector<std::int32_t> ParseBakes(const std::string& text)
{
    std::vector<std::int32_t> counts;
    std::size_t start = 0;
    for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        counts.push_back(ParseTickCount("--bake", std::string_view(text).substr(start, comma - start)));
    counts.push_back(ParseTickCount("--bake", std::string_view(text).substr(start)));
    return counts;
}

OutputFormat FormatOf(const std::string& output)
{
    const auto dot = output.rfind('.');
    const auto slash = output.rfind('/');
    const std::string extension =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : AsciiLowered(output.substr(dot));
    if (extension == ".png")
        return OutputFormat::Png;
    if (extension == ".ppm")
        return OutputFormat::Ppm;
    if (extension == ".pgm")
        return OutputFormat::Pgm;
    if (extension == ".html")
        return OutputFormat::Html;
    if (extension == ".mp4")
        return OutputFormat::Mp4;
    if (extension == ".webm")
        return OutputFormat::WebM;
    if (extension == kPaletteFileExtension)
        return OutputFormat::Gpl;
    throw UsageError("cannot tell the format of '" + output +
                     "': give it the extension .png, .ppm, .pgm, .html, .mp4, .webm or .gpl");
}

} // namespace

RenderOptions ParseRenderOptions(const std::vector<std::string>& arguments)
{
    RenderOptions options;
    bool outputGiven = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        if (optionsEnded || !argument.starts_with("-") || argument == "-") {
            if (outputGiven)
                throw UsageError("only one OUTPUT, but got '" + options.Output + "' and '" + argument + "'");
            options.Output = argument;
            outputGiven = true;
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        if (argument.starts_with("--") && argument.find('=') != std::string::npos) {
            inlineValue = argument.substr(argument.find('=') + 1);
            argument.erase(argument.find('='));
        }
        const auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= arguments.size())
                throw UsageError(argument + " wants a value");
            return arguments[++i];
        };
        const auto flag = [&] {
            if (inlineValue)
                throw UsageError(argument + " takes no value");
        };

        if (argument == "--size") {
            ParseSize(value(), options.Recipe);
        } else if (argument == "--factor") {
            options.Recipe.Factor = ParseFactor(value());
        } else if (argument == "--palette") {
            options.Recipe.PaletteName = ParsePalette(value());
        } else if (argument == "--seed") {
            options.Recipe.Seed = ParseSeed(value());
            options.SeedGiven = true;
        } else if (argument == "--ticks") {
            options.Recipe.Ticks = ParseTickCount(argument, value());
        } else if (argument == "--bake") {
            const auto counts = ParseBakes(value());
            options.Recipe.Bakes.insert(options.Recipe.Bakes.end(), counts.begin(), counts.end());
        } else if (argument == "--timings") {
            flag();
            options.Timings = true;
        } else if (argument == "--list-palettes") {
            flag();
            options.Requested = RenderOptions::Action::ListPalettes;
        } else if (argument == "--help" || argument == "-h") {
            flag();
            options.Requested = RenderOptions::Action::Help;
        } else if (argument == "--version") {
            flag();
            options.Requested = RenderOptions::Action::Version;
        } else {
            throw UsageError("unknown option '" + argument + "'");
        }
    }
    if (options.Requested != RenderOptions::Action::Render)
        return options;
    if (!outputGiven)
        throw UsageError("no OUTPUT given");
    options.Format = FormatOf(options.Output);
    if (options.Format == OutputFormat::Html &&
        (options.Recipe.Width > kMaxHtmlSide || options.Recipe.Height > kMaxHtmlSide))
        throw UsageError("a .html page holds pictures of at most " + std::to_string(kMaxHtmlSide) +
                         " pixels a side, which browsers draw; not " + std::to_string(options.Recipe.Width) + "x" +
                         std::to_string(options.Recipe.Height));
    if (options.Format == OutputFormat::Mp4 || options.Format == OutputFormat::WebM) {
        try {
            CheckVideoSize(options.Format == OutputFormat::Mp4 ? VideoFormat::Mp4 : VideoFormat::WebM,
                           options.Recipe.Width, options.Recipe.Height);
        } catch (const VideoError& error) {
            throw UsageError(error.what());
        }
    }
    options.Colours = LoadNamedPalette(options.Recipe.PaletteName);
    return options;
}

} // namespace fluxel
