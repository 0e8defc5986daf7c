#pragma once

#include "option_values.h"
#include "picture_defaults.h"
#include "rotation_speed.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fluxel {

inline constexpr int kDefaultIntervalSeconds = 60;
inline constexpr int kMaxIntervalSeconds = 86400; // a day

struct SaverOptions {
    enum class Action { Run, ListPalettes, Help, Version };
    Action Requested = Action::Run;

    // Where to draw: on X11 a window named by its id (on the command line or
    // by XScreenSaver), the root window, or a window of the saver's own; on
    // Wayland every output's background or overlay layer.
    enum class Target { OwnWindow, Root, Window, Background, Overlay };
    Target Where = Target::OwnWindow;
    std::uint32_t WindowId = 0;

    std::optional<std::uint32_t> Seed; // the first picture's; else the clock's
    std::int32_t Factor = kDefaultFactor;
    std::string PaletteName = std::string(kDefaultPalette);
    // Each picture's palette: the one named, a built-in one at random
    // (--palette random), or one made from a number of the saver's own
    // (--palette random:each).
    enum class PaletteChoice { Named, RandomBuiltIn, RandomMade };
    PaletteChoice Palettes = PaletteChoice::Named;
    bool PaletteMirrored = false; // --mirror
    int IntervalSeconds = kDefaultIntervalSeconds;
    int Speed = kDefaultRotationSpeed; // ticks a second, negative backwards
    bool ShowFrameRate = false;
};

// A window id in decimal or in hexadecimal after "0x"; nothing for any other
// text and for 0, which names no window.
std::optional<std::uint32_t> ParseWindowId(std::string_view text);

// Reads the arguments after the program name, XScreenSaver's way as well
// (one dash or two); screensaverWindow is XSCREENSAVER_WINDOW, or null when
// it is not set. A window id on the command line comes first, then the one
// XScreenSaver names, then -root; --background and --overlay go with none of
// these. Throws UsageError.
SaverOptions ParseSaverOptions(const std::vector<std::string>& arguments, const char* screensaverWindow);

// What --help prints.
std::string SaverUsage();

} // namespace fluxel
