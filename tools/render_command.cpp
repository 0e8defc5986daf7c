#include "render_command.h"

#include "generator.h"
#include "image_files.h"
#include "palettes.h"
#include "render.h"
#include "render_options.h"
#include "rotation.h"

#include <chrono>
#include <new>

namespace fluxel {

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Render(const RenderOptions& options, std::ostream& out)
{
    const PictureRecipe& recipe = options.Recipe;
    HeightMap map(recipe.Width, recipe.Height);
    Palette palette;
    LoadStoredPalette(palette, recipe.Palette);

    RandomSource random{recipe.Seed};
    const auto start = Clock::now();
    GenerateMap(map, random, recipe.Factor, recipe.Width < recipe.Height);
    const double generation = MillisecondsSince(start);
    if (options.Timings)
        out << "generation " << generation << " ms\n";
    for (std::int32_t count : recipe.Bakes)
        BakeRotation(map, count);

    // The files are coloured row by row as they are written, so a picture
    // of any size needs no image beside its map.
    const IndexTable shown = ShownIndexTable(recipe);
    const auto writing = Clock::now();
    switch (options.Format) {
    case OutputFormat::Pgm:
        WritePgm(options.Output, map);
        break;
    case OutputFormat::Png:
        WriteIndexedPng(options.Output, map, palette, shown, RecipeTexts(recipe, options.Output));
        break;
    case OutputFormat::Ppm:
        WritePpm(options.Output, map, palette, shown);
        break;
    }
    if (options.Timings)
        out << "colouring and writing " << MillisecondsSince(writing) << " ms\n";
}

} // namespace

int RunRenderCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    try {
        RenderOptions options = ParseRenderOptions(arguments);
        switch (options.Action) {
        case RenderOptions::Action::Help:
            out << kRenderUsage;
            return 0;
        case RenderOptions::Action::Version:
            out << "fluxel-render " FLUXEL_VERSION "\n";
            return 0;
        case RenderOptions::Action::ListPalettes:
            for (const std::string& name : PaletteNames())
                out << name << '\n';
            return 0;
        case RenderOptions::Action::Render:
            break;
        }
        if (!options.SeedGiven) {
            RandomSource clock;
            SeedFromClock(clock);
            options.Recipe.Seed = clock.GeneratorState;
            err << "fluxel-render: seed " << options.Recipe.Seed << '\n';
        }
        Render(options, out);
        return 0;
    } catch (const UsageError& error) {
        err << "fluxel-render: " << error.what() << "\nTry 'fluxel-render --help'.\n";
    } catch (const std::bad_alloc&) {
        err << "fluxel-render: not enough memory for a picture of this size\n";
    } catch (const std::exception& error) {
        err << "fluxel-render: " << error.what() << '\n';
    }
    return 2;
}

} // namespace fluxel
