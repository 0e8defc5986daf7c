// fluxel-saver: a screen hack in XScreenSaver's manner. It fills its window
// with a cloud, rotates the colours at the window's pace of 50 ticks a
// second, and makes a new picture every --interval seconds and whenever the
// window changes size.

#include "generator.h"
#include "gimp_palette.h"
#include "palette_list.h"
#include "palettes.h"
#include "render.h"
#include "rotation.h"
#include "saver_options.h"
#include "x_canvas.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <new>
#include <random>

#include <poll.h>

namespace {

using namespace fluxel;
using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int)
{
    stopRequested = 1;
}

// SIGTERM (XScreenSaver's way to end a hack) and SIGINT interrupt the wait
// for the next tick, and the saver ends cleanly.
void CatchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Waits until the time is up or a signal comes, and with events true also
// until the X server sends something.
void Wait(const XCanvas& canvas, Clock::duration timeout, bool events)
{
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(std::max(timeout, Clock::duration::zero()));
    pollfd connection{canvas.fileDescriptor(), POLLIN, 0};
    poll(&connection, events ? 1 : 0, int(milliseconds.count()));
}

void RunSaver(const SaverOptions& options, const Palette& chosenPalette)
{
    XCanvas canvas(options);
    RandomSource random;
    if (options.Seed)
        random.GeneratorState = *options.Seed;
    else
        SeedFromClock(random);
    std::mt19937 paletteChoice{std::random_device{}()};

    const auto tick = std::chrono::milliseconds(kRotationTickMilliseconds);
    const auto interval = std::chrono::seconds(options.IntervalSeconds);
    HeightMap map;
    Palette palette;
    std::int32_t counter = 0;
    bool rotating = false;
    bool pictureMade = false;
    Clock::time_point nextPicture, nextTick;

    while (!stopRequested) {
        canvas.handleEvents();
        if (canvas.ended())
            return;
        // The image is not touched while the server may still be reading it.
        if (canvas.busy()) {
            Wait(canvas, tick, true);
            continue;
        }
        if (!pictureMade || canvas.resized() || Clock::now() >= nextPicture) {
            if (canvas.resized())
                canvas.resizeImage();
            // The picture fluxel-render makes at this size from the same random state.
            map = HeightMap(canvas.width(), canvas.height());
            GenerateMap(map, random, options.Factor, map.Width < map.Height);
            const auto& names = PaletteNames();
            if (options.RandomPalette)
                LoadStoredPalette(palette,
                                  names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(paletteChoice)]);
            else
                palette = chosenPalette;
            counter = 0;
            rotating = false;
            pictureMade = true;
            nextPicture = Clock::now() + interval;
            nextTick = Clock::now();
        }
        if (Clock::now() >= nextTick) {
            // First the still picture, then the ticks of a rotation: each a picture
            // fluxel-render makes with --ticks.
            const IndexTable shown = rotating ? CycledIndexTable(counter) : StaticIndexTable();
            // On this thread alone: a tick takes a small part of its 20 ms, and
            // sharing it with the helper thread would only add the cost of waking it.
            const RowColourer colourer = PixelColourer(palette, shown, canvas.format());
            // Between ticks the caches lose both map and image: an image
            // that carries its values is read once, not beside the map.
            const bool fromImage = rotating && CarriesMapValues(canvas.format());
            for (int y = 0; y < map.Height; ++y) {
                std::uint8_t* row = canvas.pixels() + std::size_t(y) * canvas.stride();
                if (fromImage)
                    colourer.recolour(row, map.Width);
                else
                    colourer.colour(map.row(y), map.Width, row);
            }
            canvas.show();
            rotating = true;
            counter = NextCounter(counter);
            // Late ticks are dropped rather than caught up.
            nextTick = std::max(nextTick + tick, Clock::now());
        }
        // Events wait for the next tick: a wake-up for each would cost more
        // than handling them up to 20 ms late.
        Wait(canvas, std::min(nextTick, nextPicture) - Clock::now(), false);
    }
}

} // namespace

int main(int argc, char** argv)
{
    SaverOptions options;
    try {
        options = ParseSaverOptions(std::vector<std::string>(argv + 1, argv + argc), std::getenv("XSCREENSAVER_WINDOW"));
    } catch (const UsageError& error) {
        std::cerr << "fluxel-saver: " << error.what() << "\nTry 'fluxel-saver --help'.\n";
        return 2;
    }
    switch (options.Requested) {
    case SaverOptions::Action::Help:
        std::cout << kSaverUsage;
        return 0;
    case SaverOptions::Action::Version:
        std::cout << "fluxel-saver " FLUXEL_VERSION "\nLicense GPL-3.0-or-later\n";
        return 0;
    case SaverOptions::Action::ListPalettes:
        std::cout << PaletteList(ColourTerminal(STDOUT_FILENO));
        return 0;
    case SaverOptions::Action::Run:
        break;
    }

    Palette chosenPalette{};
    try {
        if (!options.RandomPalette)
            chosenPalette = LoadNamedPalette(options.PaletteName); // a palette file once, before any window
    } catch (const PaletteFileError& error) {
        std::cerr << "fluxel-saver: " << error.what() << '\n';
        return 2;
    }
    CatchStopSignals();
    try {
        RunSaver(options, chosenPalette);
        return 0;
    } catch (const CanvasError& error) {
        std::cerr << "fluxel-saver: " << error.what() << '\n';
        return 2;
    } catch (const std::bad_alloc&) {
        std::cerr << "fluxel-saver: not enough memory for a picture of the window's size\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "fluxel-saver: " << error.what() << '\n';
        return 1;
    }
}
