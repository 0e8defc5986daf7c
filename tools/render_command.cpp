#include "render_command.h"

#include "generator.h"
#include "gimp_palette.h"
#include "html_page.h"
#include "image_files.h"
#include "palette_list.h"
#include "palettes.h"
#include "record_texts.h"
#include "render.h"
#include "render_options.h"
#include "rotation.h"
#include "video_loop.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace fluxel {

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class StreamWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the parts and flushes them at once, so that a failure is met here,
// errno still telling why; throws StreamWriteError then.
template <typename... Parts>
void Print(std::ostream& stream, const char* streamName, const Parts&... parts)
{
    errno = 0;
    (stream << ... << parts) << std::flush;
    if (!stream)
        throw StreamWriteError(std::string("cannot write ") + streamName + ": " + std::strerror(errno != 0 ? errno : EIO));
}

// Frames done, of how many, and the time left, on one line that each call
// rewrites; for a terminal only.
VideoProgress TerminalProgress(std::ostream& err)
{
    if (!isatty(STDERR_FILENO))
        return {};
    return [&err, start = Clock::now()](int done, int total) {
        const double seconds = MillisecondsSince(start) / 1000 * (total - done) / done;
        err << "\rfluxel-render: frame " << done << " of " << total << ", " << int(seconds + 0.5) << " s left   "
            << (done == total ? "\n" : "") << std::flush;
        return true;
    };
}

void Render(const RenderOptions& options, std::ostream& out, std::ostream& err)
{
    const PictureRecipe& recipe = options.Recipe;
    HeightMap map(recipe.Width, recipe.Height);
    const Palette& palette = options.Colours;

    // A netpbm file's size is known before its picture is made: the file is
    // opened first, and its space found while the picture is made.
    std::optional<OutputFile> netpbmFile;
    std::jthread reserving;
    if (options.Format == OutputFormat::Pgm || options.Format == OutputFormat::Ppm) {
        netpbmFile.emplace(options.Output);
        const std::uint64_t size = options.Format == OutputFormat::Pgm ? PgmBytes(recipe.Width, recipe.Height)
                                                                        : PpmBytes(recipe.Width, recipe.Height);
        try {
            if (netpbmFile->reservesAhead(size))
                reserving = std::jthread([&file = *netpbmFile, size] { file.reserve(size); });
        } catch (const std::system_error&) {
            // No thread to be had: the writes find the space as they go.
        }
    }

    RandomSource random{recipe.Seed};
    const auto start = Clock::now();
    GenerateRecipeMap(map, random, recipe);
    const double generation = MillisecondsSince(start);
    if (reserving.joinable())
        reserving.join();
    BakeRotations(map, recipe.Bakes);

    // The files are coloured row by row as they are written, so a picture
    // of any size needs no image beside its map.
    const IndexTable shown = ShownIndexTable(recipe);
    const auto writing = Clock::now();
    switch (options.Format) {
    case OutputFormat::Pgm:
        WritePgm(*netpbmFile, map);
        break;
    case OutputFormat::Png:
        WriteIndexedPng(options.Output, map, palette, shown, RecipeTexts(recipe, options.Output));
        break;
    case OutputFormat::Ppm:
        WritePpm(*netpbmFile, map, palette, shown);
        break;
    case OutputFormat::Mp4:
    case OutputFormat::WebM:
        EncodeLoop(map, palette, recipe.Ticks, options.Output,
                   VideoFormatOf(options.Format), TerminalProgress(err));
        break;
    case OutputFormat::Html:
        WriteHtmlPage(options.Output, map, palette, recipe, options.PageSpeed, options.Output);
        break;
    case OutputFormat::Gpl:
        break; // written without a picture
    }
    // Both after the file, which a full standard output then leaves in place.
    if (options.Timings)
        Print(out, "standard output", "generation ", generation, " ms\ncolouring and writing ",
              MillisecondsSince(writing), " ms\n");
}

} // namespace

int RunRenderCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, bool colourOut)
{
    std::string_view made = "a picture"; // what memory may be lacking for
    try {
        RenderOptions options = ParseRenderOptions(arguments);
        if (options.Format == OutputFormat::Mp4 || options.Format == OutputFormat::WebM)
            made = "a video";
        switch (options.Requested) {
        case RenderOptions::Action::Help:
            Print(out, "standard output", RenderUsage());
            return 0;
        case RenderOptions::Action::Version:
            Print(out, "standard output", "fluxel-render " FLUXEL_VERSION "\nLicense GPL-3.0-or-later\n");
            return 0;
        case RenderOptions::Action::ListPalettes: {
            Print(out, "standard output", PaletteList(colourOut));
            return 0;
        }
        case RenderOptions::Action::Render:
            break;
        }
        if (options.Format == OutputFormat::Gpl) { // the palette alone: no picture, no seed
            WriteGimpPalette(options.Output, options.Colours, options.Recipe.PaletteName);
            return 0;
        }
        if (!options.SeedGiven) {
            RandomSource clock;
            SeedFromClock(clock);
            options.Recipe.Seed = clock.GeneratorState;
            // The only record of the seed outside a PNG: without it, no picture.
            Print(err, "standard error", "fluxel-render: seed ", options.Recipe.Seed, '\n');
        }
        Render(options, out, err);
        return 0;
    } catch (const UsageError& error) {
        err << "fluxel-render: " << error.what() << "\nTry 'fluxel-render --help'.\n";
    } catch (const std::bad_alloc&) {
        err << "fluxel-render: not enough memory for " << made << " of this size\n";
    } catch (const std::exception& error) {
        err << "fluxel-render: " << error.what() << '\n';
    }
    return 2;
}

} // namespace fluxel
