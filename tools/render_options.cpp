/*
 * Builds the help text and turns the command-line words into RenderOptions. ParseRenderOptions
 * reads the words once, in order. Non-option words become the single OUTPUT. Each option goes
 * through OptionArgument, which may take the following word as its value, and then through a
 * parser that throws UsageError on bad text. Checks that depend on the format, and loading the
 * palette, wait until every word has been read, so the order of the options and OUTPUT does not
 * matter.
 */
#include "render_options.h"

#include "ascii.h"
#include "gimp_palette.h"
#include "html_page.h"
#include "number_text.h"
#include "record_texts.h"
#include "video_loop.h"

namespace fluxel {

namespace {

// Each continuation line begins with a newline and eight spaces: two for the indent plus the
// six-character extension column, so wrapped text lines up under the first line.
std::string FormatDescription(OutputFormat format)
{
    switch (format) {
    case OutputFormat::Png:
        return "the coloured picture (indexed, the palette as colour table)";
    case OutputFormat::Ppm:
        return "the coloured picture (binary P6)";
    case OutputFormat::Pgm:
        return "the height map values themselves (binary P5)";
    case OutputFormat::Html:
        return "a web page that shows the picture and rotates its colours at --speed\n"
               "        (at most " + std::to_string(kMaxHtmlSide) + " pixels a side)";
    case OutputFormat::Mp4:
        return "one loop of the colour rotation as H.264 video: " + std::to_string(kLoopFrames) + " frames at " +
               std::to_string(kLoopFramesPerSecond) + " a\n        second showing ticks N+1 to N+" +
               std::to_string(kLoopFrames) + " for --ticks N";
    case OutputFormat::WebM:
        return "the same loop as VP9 video";
    case OutputFormat::Gpl:
        return "the palette alone, as a GIMP palette file of 256 colours";
    }
    // Reached only for a value that matches no case, which then gets an empty description.
    return {};
}

} // namespace

// Help lines for the formats come from kOutputFormats, and the limits and defaults come from the
// same constants the parsers check. The text therefore stays in step with what is accepted.
std::string RenderUsage()
{
    std::string formats;
    for (const OutputFormatInfo& info : kOutputFormats) {
        std::string extension(info.Extension);
        // Pads the extension to six characters, so ".png" becomes ".png" plus two spaces; resize
        // also cuts any longer extension to six.
        extension.resize(6, ' ');
        formats += "  " + extension + FormatDescription(info.Format) + "\n";
    }
    return "Usage: fluxel-render [options] OUTPUT\n"
           "Renders a fractal cloud picture to OUTPUT; the extension picks the format:\n" +
           formats +
           "\n"
           "Options:\n"
           "  --size WxH        picture size in pixels (default " +
           SizeText(kDesignPictureWidth, kDesignPictureHeight) + ", at most " + std::to_string(kMaxSide) +
           "\n"
           "                    a side and " +
           std::to_string(kMaxPixels) +
           " pixels)\n"
           "  --factor N        roughness, a 32-bit integer; its absolute value is used\n"
           "                    (default " +
           std::to_string(kDefaultFactor) +
           ")\n"
           "  --palette NAME    one of --list-palettes, any letter case (default " +
           std::string(kDefaultPalette) +
           "),\n"
           "                    or a GIMP palette file NAME" + std::string(kPaletteFileExtension) + ": 256 colours as they\n"
           "                    stand, 2 to 255 spread evenly over the 256 entries;\n"
           "                    random:N (N 0..4294967295) a palette made from N that\n"
           "                    flows without a seam; gradient:P=#RRGGBB,P=#RRGGBB,...\n"
           "                    stops at entries P from 0 to 255, the first at 0, the\n"
           "                    last at 255, each channel straight in between\n"
           "  --mirror          run the palette there and back over entries 1 to 255,\n"
           "                    so that the rotation flows on without a hard edge\n"
           "  --seed N          random state before the first draw, 0..4294967295\n"
           "                    (default: milliseconds since midnight UTC, printed on\n"
           "                    standard error)\n"
           "  --tileable        make a picture that tiles without a seam: its right edge\n"
           "                    meets its left one and its bottom edge its top one\n"
           "  --ticks N         show the picture as tick N of a colour rotation shows it\n"
           "                    (0..2147483647; default 0, no rotation)\n"
           "  --bake C1,C2,...  before colouring, carry rotations stopped after C1, C2,\n"
           "                    ... ticks into the map, in that order\n"
           "  --speed N         .html only: the page rotates at N ticks a second, " +
           std::to_string(kSlowestRotationSpeed) + " to " + std::to_string(kFastestRotationSpeed) +
           ",\n"
           "                    or backwards at -N (default " +
           std::to_string(kDefaultRotationSpeed) +
           "); a video is always one\n"
           "                    forward loop at " +
           std::to_string(kLoopFramesPerSecond) + " frames a second\n"
           "  --timings         print the time of the generation and that of colouring\n"
           "                    and writing the file\n"
           "  --list-palettes   print the palette names and exit\n"
           "  --help            print this help and exit\n"
           "  --version         print the version and exit\n"
           "  --                end of the options: OUTPUT may start with '-'\n";
}

namespace {

// The text is first parsed for shape, then checked against the limits. The recipe is written only
// when both steps pass, so a refused --size leaves the earlier size in place. The int casts come
// only after the limit check.
void ParseSize(const std::string& text, PictureRecipe& recipe)
{
    const auto size = ParseSizeText(text);
    if (!size)
        throw UsageError("--size wants WIDTHxHEIGHT with both at least 1, as in " +
                         SizeText(kDesignPictureWidth, kDesignPictureHeight) + ", not '" + text + "'");
    if (!WithinPictureLimits(*size))
        throw UsageError("--size " + text + " is too large: at most " + std::to_string(kMaxSide) + " a side and " +
                         std::to_string(kMaxPixels) + " pixels");
    recipe.Width = int(size->Width);
    recipe.Height = int(size->Height);
}

std::int32_t ParseTicks(const std::string& text)
{
    // ParseNumber refuses anything that is not an int32. Negatives parse but are refused below, so
    // "-1" fails while "2147483647" passes.
    const auto count = ParseNumber<std::int32_t>(text);
    if (!count || *count < 0)
        throw UsageError("--ticks wants a tick count from 0 to 2147483647, not '" + text + "'");
    return *count;
}

std::vector<std::int32_t> ParseBakes(const std::string& text)
{
    // Any bad count refuses the whole list; none of it is kept.
    const auto counts = ParseBakesText(text);
    if (!counts)
        throw UsageError("--bake wants tick counts from 0 to 2147483647 between commas, not '" + text + "'");
    return *counts;
}

OutputFormat FormatOf(const std::string& output)
{
    // Only the output name's extension decides the format; an unknown one names every accepted
    // extension.
    const auto format = OutputFormatOf(output);
    if (!format)
        throw UsageError("cannot tell the format of '" + output + "': give it the extension " + ExtensionList());
    return *format;
}

} // namespace

RenderOptions ParseRenderOptions(const std::vector<std::string>& arguments)
{
    RenderOptions options;
    bool outputGiven = false;
    bool optionsEnded = false;
    bool speedGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        // A word is OUTPUT when it follows "--", does not start with '-', or is a lone "-". So "--
        // -x.png" makes "-x.png" the output.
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
        // OptionArgument may move i onto the word it takes as a value, and the loop's ++i then
        // steps past it. For "--seed 5 a.png", i goes 0, then 1 inside value(), then 2 for the
        // output.
        OptionArgument option(argument, arguments, i);
        // From here on argument is the name without any "=value", so "--seed=5" matches "--seed".
        argument = option.name();
        // Wrapped so that the next word is taken only in a branch that wants a value. An unknown
        // option throws without consuming anything.
        const auto value = [&] { return option.value(); };
        const auto flag = [&] { option.flag(); };

        if (argument == "--size") {
            ParseSize(value(), options.Recipe);
        } else if (argument == "--factor") {
            options.Recipe.Factor = ParseFactor(value());
        } else if (argument == "--palette") {
            // The name is checked now; a palette file itself is read only at the end, by
            // LoadNamedPalette.
            options.Recipe.PaletteName = ParsePalette(value());
        } else if (argument == "--seed") {
            options.Recipe.Seed = ParseSeed(value());
            // A separate flag is needed because 0 is a valid seed, so the seed value alone cannot
            // show whether --seed was given. RunRenderCommand draws a clock seed only when this is
            // false.
            options.SeedGiven = true;
        } else if (argument == "--ticks") {
            options.Recipe.Ticks = ParseTicks(value());
        } else if (argument == "--speed") {
            options.PageSpeed = ParseSpeed(value());
            // Remembered so the speed can be refused once the format is known.
            speedGiven = true;
        } else if (argument == "--bake") {
            const auto counts = ParseBakes(value());
            // Appended rather than replaced: "--bake 1,2 --bake 3" gives 1, 2, 3 in that order.
            options.Recipe.Bakes.insert(options.Recipe.Bakes.end(), counts.begin(), counts.end());
        } else if (argument == "--mirror") {
            // Throws for "--mirror=x".
            flag();
            options.Recipe.PaletteMirrored = true;
        } else if (argument == "--tileable") {
            flag();
            options.Recipe.Edges = Tiling::Seamless;
        } else if (argument == "--timings") {
            flag();
            options.Timings = true;
        } else if (argument == "--list-palettes") {
            flag();
            // Each request overwrites the last, so "--help --version" prints the version.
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
    // Help, version and list return before any OUTPUT or format check, so "--help" alone works.
    // Options before it have still been parsed and may already have thrown.
    if (options.Requested != RenderOptions::Action::Render)
        return options;
    if (!outputGiven)
        throw UsageError("no OUTPUT given");
    // Other values stay at their defaults until every word has been read and the format is known.
    options.Format = FormatOf(options.Output);
    // Refused rather than ignored, so that no command carries a --speed
    // that does nothing.
    if (speedGiven && options.Format != OutputFormat::Html)
        throw UsageError("--speed is for .html pages only: a picture does not move, and a video is always one "
                         "forward loop at " + std::to_string(kLoopFramesPerSecond) + " frames a second");
    // Either side over kMaxHtmlSide is refused, whether --size came before or after OUTPUT.
    if (options.Format == OutputFormat::Html &&
        (options.Recipe.Width > kMaxHtmlSide || options.Recipe.Height > kMaxHtmlSide))
        throw UsageError("a .html page holds pictures of at most " + std::to_string(kMaxHtmlSide) +
                         " pixels a side, which browsers draw; not " +
                         SizeText(options.Recipe.Width, options.Recipe.Height));
    if (options.Format == OutputFormat::Mp4 || options.Format == OutputFormat::WebM) {
        try {
            // A VideoError is turned into a UsageError, so the message ends with the --help hint
            // and takes the usage path in RunRenderCommand.
            CheckVideoSize(VideoFormatOf(options.Format), options.Recipe.Width, options.Recipe.Height);
        } catch (const VideoError& error) {
            throw UsageError(error.what());
        }
    }
    // Done last, once PaletteName and PaletteMirrored are final. ShownPalette receives the whole
    // recipe, so it sees the final --mirror.
    options.Colours = ShownPalette(options.Recipe, LoadNamedPalette(options.Recipe.PaletteName));
    return options;
}

} // namespace fluxel
