// fluxel-saver: a screen hack in XScreenSaver's manner, and a wallpaper or
// screensaver on Wayland. It fills its window or layer surfaces with a
// cloud, rotates the colours at --speed ticks a second, and makes a new
// picture every --interval seconds and whenever the size changes.

#include "colour_flow.h"
#include "gimp_palette.h"
#include "palette_list.h"
#include "palettes.h"
#include "rotation.h"
#include "saver_options.h"
#include "wayland_saver.h"
#include "x_canvas.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <new>

#include <poll.h>
#include <unistd.h>

namespace {

using namespace fluxel;
using Clock = SaverClock;

// SIGTERM (XScreenSaver's way to end a hack) and SIGINT end the saver at
// once, from the handler: a write to an X server that has stopped reading
// blocks for good, and XCB resumes it after any signal. Nothing is left to
// tidy: the X server or compositor frees the connection's resources when it
// closes, X's shared memory was marked for removal when it was attached,
// and Wayland's goes with the process.
void EndAtOnce(int)
{
    _exit(0);
}

void CatchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = EndAtOnce;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Waits until the time is up, and with events true also until the X server
// sends something.
void Wait(const XCanvas& canvas, Clock::duration timeout, bool events)
{
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(std::max(timeout, Clock::duration::zero()));
    pollfd connection{canvas.fileDescriptor(), POLLIN, 0};
    poll(&connection, events ? 1 : 0, int(milliseconds.count()));
}

void RunOnX(const SaverOptions& options, const Palette& chosenPalette)
{
    XCanvas canvas(options);
    PictureSource pictures(options, chosenPalette);
    ColourFlow flow(options);
    // The picture whose moment the image holds.
    std::uint64_t imagePicture = 0;
    for (;;) {
        canvas.handleEvents();
        if (canvas.ended())
            return;
        // The image is not touched while the server may still be reading it.
        if (canvas.busy()) {
            Wait(canvas, std::chrono::milliseconds(kRotationTickMilliseconds), true);
            continue;
        }
        if (!flow.hasPicture() || canvas.resized() || Clock::now() >= flow.nextPicture()) {
            if (canvas.resized())
                canvas.resizeImage();
            flow.start(pictures, canvas.width(), canvas.height(), Clock::now());
        }
        if (Clock::now() >= flow.nextTick()) {
            flow.draw(canvas.image(), imagePicture == flow.pictureNumber(), Clock::now());
            imagePicture = flow.pictureNumber();
            canvas.show();
        }
        // Events wait for the next tick: a wake-up for each would cost more
        // than handling them a tick late.
        Wait(canvas, std::min(flow.nextTick(), flow.nextPicture()) - Clock::now(), false);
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
        std::cout << SaverUsage();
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
        if (options.Palettes == SaverOptions::PaletteChoice::Named)
            chosenPalette = LoadNamedPalette(options.PaletteName); // a palette file once, before any window
    } catch (const PaletteFileError& error) {
        std::cerr << "fluxel-saver: " << error.what() << '\n';
        return 2;
    }
    CatchStopSignals();
    try {
        if (options.Where == SaverOptions::Target::Background || options.Where == SaverOptions::Target::Overlay)
            RunOnWayland(options, chosenPalette);
        else
            RunOnX(options, chosenPalette);
        return 0;
    } catch (const CanvasError& error) {
        std::cerr << "fluxel-saver: " << error.what() << '\n';
        return 2;
    } catch (const std::bad_alloc&) {
        std::cerr << "fluxel-saver: not enough memory for a picture of the screen's size\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "fluxel-saver: " << error.what() << '\n';
        return 1;
    }
}
