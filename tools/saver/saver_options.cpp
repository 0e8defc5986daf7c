/*
 * Turns the saver's command line and the XSCREENSAVER_WINDOW value into SaverOptions, and builds
 * the --help text from the limits and defaults the options use. ParseSaverOptions walks the
 * arguments once and hands each value to a parser of its own, ParseInterval and ParseWindowId here
 * and the others from the included headers. A later value of an option replaces an earlier one.
 * Only after the walk does it settle where to draw, because a Wayland layer, --root, --window-id
 * and the environment's window id are weighed together. Each bad input it finds ends in a
 * UsageError.
 */
#include "saver_options.h"

#include "number_text.h"

#include <charconv>

namespace fluxel {

// The interval's limit and the defaults are spliced in from the same constants that ParseInterval
// and SaverOptions use, so the help names the values the code keeps.
std::string SaverUsage()
{
    return "Usage: fluxel-saver [options]\n"
           "Fills a screen with a fractal cloud and rotates its colours. On X11, as a\n"
           "screen hack for XScreenSaver, it draws into the window named by --window-id,\n"
           "else by the environment variable XSCREENSAVER_WINDOW, else on the root\n"
           "window with --root, else in a window of its own. On Wayland compositors\n"
           "with the wlr-layer-shell protocol (sway, KDE Plasma, Hyprland) it is the\n"
           "wallpaper of every output with --background, or a screensaver over every\n"
           "window with --overlay, which ends at the first key, button or pointer move.\n"
           "\n"
           "Options (one dash or two):\n"
           "  --root            draw on the root window\n"
           "  --window-id ID    draw into the window ID, decimal or 0x hexadecimal\n"
           "  --background      Wayland: the wallpaper of every output\n"
           "  --overlay         Wayland: over every window until the user is back\n"
           "                    (it locks nothing)\n"
           "  --interval S      a new picture every S seconds, 1.." +
           std::to_string(kMaxIntervalSeconds) + " (default " + std::to_string(kDefaultIntervalSeconds) +
           ");\n"
           "                    a new size makes one too\n"
           "  --factor N        roughness, a 32-bit integer; its absolute value is used\n"
           "                    (default " +
           std::to_string(kDefaultFactor) +
           ")\n"
           "  --palette NAME    one of --list-palettes, any letter case, a GIMP palette\n"
           "                    file NAME.gpl, random:N or gradient:... as fluxel-render\n"
           "                    takes them, 'random' for a built-in one chosen at random\n"
           "                    for each picture, or 'random:each' for a random:N made\n"
           "                    anew for each picture (default " +
           std::string(kDefaultPalette) +
           ")\n"
           "  --mirror          run the palette there and back, as fluxel-render does\n"
           "  --speed N         the rotation's ticks a second, " +
           std::to_string(kSlowestRotationSpeed) + " to " + std::to_string(kFastestRotationSpeed) +
           ", negative\n"
           "                    for backwards (default " +
           std::to_string(kDefaultRotationSpeed) +
           ")\n"
           "  --fps             show the frames drawn a second in the lower left corner\n"
           "  --seed N          random state before the first picture, 0..4294967295,\n"
           "                    which is then fluxel-render's picture of that seed at the\n"
           "                    window's (or first output's) size (default: milliseconds\n"
           "                    since midnight UTC)\n"
           "  --list-palettes   print the palette names and exit\n"
           "  --help            print this help and exit\n"
           "  --version         print the version and exit\n";
}

namespace {

int ParseInterval(const std::string& text)
{
    const auto seconds = ParseNumber<int>(text);
    // A text ParseNumber refuses and a number outside 1..kMaxIntervalSeconds meet the same error,
    // so '0', '-5' and '86401' are refused alike, and 86400 is the longest interval.
    if (!seconds || *seconds < 1 || *seconds > kMaxIntervalSeconds)
        throw UsageError("--interval wants whole seconds from 1 to " + std::to_string(kMaxIntervalSeconds) +
                         ", not '" + text + "'");
    return *seconds;
}

} // namespace

std::optional<std::uint32_t> ParseWindowId(std::string_view text)
{
    // from_chars takes no base prefix itself, so "0x" is cut off here and the rest is read in base
    // 16: "0x10" gives 16, as "16" does in decimal.
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint32_t id = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, id, base);
    // "0x" alone leaves an empty rest and fails. A value too big for 32 bits is an error from
    // from_chars. Trailing text such as "12ab" leaves stop short of end. Zero names no window. A
    // sign fails as well, because from_chars reads none for an unsigned type.
    if (text.empty() || error != std::errc{} || stop != end || id == 0)
        return std::nullopt;
    return id;
}

SaverOptions ParseSaverOptions(const std::vector<std::string>& arguments, const char* screensaverWindow)
{
    SaverOptions options;
    // These three are held aside until every argument has been seen, because the target depends on
    // all of them together.
    bool root = false;
    std::optional<std::uint32_t> windowId;
    std::optional<SaverOptions::Target> waylandLayer;
    // Repeating the same layer is allowed; only naming the other one throws, in whichever order
    // the two come.
    const auto chooseLayer = [&](SaverOptions::Target layer) {
        if (waylandLayer && *waylandLayer != layer)
            throw UsageError("--background and --overlay exclude each other");
        waylandLayer = layer;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& given = arguments[i];
        // Anything not starting with a dash, and the bare '-' and '--', are operands, which the
        // saver refuses.
        if (!given.starts_with("-") || given == "-" || given == "--")
            throw UsageError("fluxel-saver takes no operands, but got '" + given + "'");
        // XScreenSaver's hacks take their options with one dash or two.
        std::string argument = given.starts_with("--") || given.size() <= 2 ? given : "-" + given;
        // From here on the name OptionArgument reports is what is matched, while the
        // unknown-option message quotes the argument as typed.
        OptionArgument option(argument, arguments, i);
        argument = option.name();
        // Options that take a value call value() and those that take none call flag(), once per
        // argument.
        const auto value = [&] { return option.value(); };
        const auto flag = [&] { option.flag(); };

        if (argument == "--root") {
            flag();
            root = true;
        } else if (argument == "--background") {
            flag();
            chooseLayer(SaverOptions::Target::Background);
        } else if (argument == "--overlay") {
            flag();
            chooseLayer(SaverOptions::Target::Overlay);
        } else if (argument == "--window-id") {
            const std::string text = value();
            windowId = ParseWindowId(text);
            if (!windowId)
                throw UsageError("--window-id wants a window id, decimal or 0x hexadecimal, not '" + text + "'");
        } else if (argument == "--interval") {
            // A repeated option keeps its last value: '--interval 5 --interval 9' leaves 9.
            options.IntervalSeconds = ParseInterval(value());
        } else if (argument == "--factor") {
            options.Factor = ParseFactor(value());
        } else if (argument == "--palette") {
            const std::string name = value();
            // Only these two exact words choose a random palette; any other name, 'Random'
            // included, goes to ParsePalette. With a random choice PaletteName keeps its default.
            options.Palettes = name == "random"        ? SaverOptions::PaletteChoice::RandomBuiltIn
                               : name == "random:each" ? SaverOptions::PaletteChoice::RandomMade
                                                       : SaverOptions::PaletteChoice::Named;
            if (options.Palettes == SaverOptions::PaletteChoice::Named)
                options.PaletteName = ParsePalette(name);
        } else if (argument == "--mirror") {
            flag();
            options.PaletteMirrored = true;
        } else if (argument == "--speed") {
            options.Speed = ParseSpeed(value());
        } else if (argument == "--fps") {
            flag();
            options.ShowFrameRate = true;
        } else if (argument == "--seed") {
            options.Seed = ParseSeed(value());
        } else if (argument == "--list-palettes") {
            // An action is only recorded and parsing goes on, so a bad option after it still
            // throws, and the last of --list-palettes, --help and --version wins.
            flag();
            options.Requested = SaverOptions::Action::ListPalettes;
        } else if (argument == "--help" || argument == "-h") {
            flag();
            options.Requested = SaverOptions::Action::Help;
        } else if (argument == "--version") {
            flag();
            options.Requested = SaverOptions::Action::Version;
        } else {
            throw UsageError("unknown option '" + given + "'");
        }
    }

    // With a Wayland layer the target is settled here and XSCREENSAVER_WINDOW is never read, so a
    // set value, valid or not, does not stop --overlay or --background.
    if (waylandLayer) {
        // XScreenSaver names no Wayland surface: its window is for X11 alone.
        if (root || windowId)
            throw UsageError(std::string(*waylandLayer == SaverOptions::Target::Overlay ? "--overlay" : "--background") +
                             " draws on Wayland, --root and --window-id on X11: give one of them");
        options.Where = *waylandLayer;
        return options;
    }
    // The environment is read only when no --window-id was given, and a value there that is no
    // window id throws even when --root was given.
    if (!windowId && screensaverWindow) {
        windowId = ParseWindowId(screensaverWindow);
        if (!windowId)
            throw UsageError(std::string("XSCREENSAVER_WINDOW holds no window id: '") + screensaverWindow + "'");
    }
    // A window id from either source beats --root: with --root and XSCREENSAVER_WINDOW=0x400001
    // the target is that window. With neither, Where stays OwnWindow.
    if (windowId) {
        options.Where = SaverOptions::Target::Window;
        options.WindowId = *windowId;
    } else if (root) {
        options.Where = SaverOptions::Target::Root;
    }
    return options;
}

} // namespace fluxel
