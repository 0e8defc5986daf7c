// fluxel-render's .html pages, opened in headless Chromium and compared
// pixel for pixel with the .png of the same picture.

#include "headless_chromium.h"
#include "rotation.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fluxel {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int ExitStatus(const std::string& commandLine)
{
    const int status = std::system(commandLine.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The first mismatch of two pictures' top-left width x height pixels, or ""
// when they agree.
std::string Difference(const RgbPicture& shown, const RgbPicture& expected, int width, int height)
{
    if (shown.Rgb.empty() || expected.Rgb.empty())
        return "a picture could not be read";
    if (shown.Width < width || shown.Height < height || expected.Width < width || expected.Height < height)
        return "a picture is smaller than " + std::to_string(width) + "x" + std::to_string(height);
    int differing = 0;
    std::string first;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* a = &shown.Rgb[(std::size_t(y) * std::size_t(shown.Width) + std::size_t(x)) * 3];
            const std::uint8_t* b = &expected.Rgb[(std::size_t(y) * std::size_t(expected.Width) + std::size_t(x)) * 3];
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2])
                continue;
            if (differing++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") shows " + std::to_string(a[0]) + "," +
                        std::to_string(a[1]) + "," + std::to_string(a[2]) + " instead of " + std::to_string(b[0]) +
                        "," + std::to_string(b[1]) + "," + std::to_string(b[2]);
        }
    }
    return differing == 0 ? "" : std::to_string(differing) + " pixels differ, first " + first;
}

// The first device pixel of shown that is not the picture pixel it lies
// on, expected's pixels drawn scale device pixels a side, or "" when there
// is none. Where scale is no whole number a pixel on the border of two
// picture pixels may show either.
std::string ScaledDifference(const RgbPicture& shown, const RgbPicture& expected, double scale)
{
    if (shown.Rgb.empty() || expected.Rgb.empty())
        return "a picture could not be read";
    const int width = int(expected.Width * scale), height = int(expected.Height * scale);
    if (shown.Width < width || shown.Height < height)
        return "the screenshot is smaller than " + std::to_string(width) + "x" + std::to_string(height);
    const int slack = scale == std::floor(scale) ? 0 : 1;
    const auto pixel = [](const RgbPicture& picture, int x, int y) {
        const std::uint8_t* p = &picture.Rgb[(std::size_t(y) * std::size_t(picture.Width) + std::size_t(x)) * 3];
        return std::array<std::uint8_t, 3>{p[0], p[1], p[2]};
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int column = int((x + 0.5) / scale), row = int((y + 0.5) / scale);
            bool found = false;
            for (int dy = -slack; dy <= slack && !found; ++dy)
                for (int dx = -slack; dx <= slack && !found; ++dx) {
                    const int cx = column + dx, cy = row + dy;
                    found = cx >= 0 && cy >= 0 && cx < expected.Width && cy < expected.Height &&
                            pixel(shown, x, y) == pixel(expected, cx, cy);
                }
            if (!found)
                return "device pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is not picture pixel (" +
                       std::to_string(column) + ", " + std::to_string(row) + ")";
        }
    return "";
}

class HtmlPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        for (char& c : name)
            if (c == '/')
                c = '-';
        directory = fs::temp_directory_path() / ("fluxel-html-test-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    std::string path(const std::string& name) const { return (directory / name).string(); }

    // Runs fluxel-render; its standard error lands in errors().
    int render(const std::vector<std::string>& arguments)
    {
        std::string line = FLUXEL_RENDER_EXECUTABLE;
        for (const std::string& argument : arguments)
            line.append(" ").append(Quoted(argument));
        return ExitStatus(line + " >/dev/null 2>" + Quoted(path("stderr.txt")));
    }
    std::string errors() const { return ReadFile(path("stderr.txt")); }

    // The picture of the given arguments plus --ticks, as fluxel-render
    // writes it to a .png.
    RgbPicture expectedPng(std::vector<std::string> arguments, const std::string& tick)
    {
        arguments.insert(arguments.end(), {"--ticks", tick, path("expected.png")});
        EXPECT_EQ(render(arguments), 0) << errors();
        return ReadPng(path("expected.png"));
    }

    // A browser with a fresh profile whose CSS pixels are scale device
    // pixels each, showing pages at width x height CSS pixels.
    std::unique_ptr<HeadlessChromium> browser(int width, int height, const std::string& scale = "1")
    {
        const std::string profile = path("profile-" + scale);
        fs::create_directories(profile);
        auto chromium = std::make_unique<HeadlessChromium>(CHROMIUM_EXECUTABLE, profile,
                                                           std::vector<std::string>{"--force-device-scale-factor=" + scale});
        chromium->setViewport(width, height);
        return chromium;
    }

    RgbPicture screenshot(HeadlessChromium& browser)
    {
        const std::string shot = path("shot-" + std::to_string(++shots_) + ".png");
        const std::vector<std::uint8_t> png = browser.screenshot();
        std::ofstream(shot, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return ReadPng(shot);
    }

    fs::path directory;

private:
    int shots_ = 0;
};

// The line under the picture, as the page shows it.
const std::string kState = "document.getElementById('state').textContent";
// The tick the canvas shows.
const std::string kTick = "document.getElementById('picture').dataset.tick";

std::string PausedAt(const std::string& tick)
{
    return kState + ".startsWith('Paused at tick " + tick + ".')";
}

std::string RunningPast(int tick)
{
    return kState + ".startsWith('Runs from tick ') && Number(" + kTick + ") > " + std::to_string(tick);
}

// The tick the page last showed.
std::string ShownTick(HeadlessChromium& browser)
{
    return browser.evaluate(kTick).get<std::string>();
}

// A page opened at #tick=N, to be compared with the .png of --ticks N.
struct FragmentCase {
    std::vector<std::string> Picture; // seed, size, factor, palette and bakes
    int Width;
    int Height;
    std::string Tick;
    std::string Scale = "1"; // device pixels a CSS pixel
};

class HtmlPageFragmentTest : public HtmlPageTest {
protected:
    void expectPngsShown(const std::vector<FragmentCase>& cases)
    {
        // One browser for each scale, as the scale is fixed at its start.
        std::map<std::string, std::unique_ptr<HeadlessChromium>> browsers;
        for (const FragmentCase& c : cases) {
            auto& chromium = browsers[c.Scale];
            if (!chromium)
                chromium = browser(1500, 1100, c.Scale);
            std::vector<std::string> page = c.Picture;
            page.push_back(path("page.html"));
            ASSERT_EQ(render(page), 0) << errors();
            const RgbPicture expected = expectedPng(c.Picture, c.Tick);
            const std::string picture = c.Picture[3] + " at tick " + c.Tick + " scaled " + c.Scale;

            // A margin beyond the picture, in CSS pixels.
            chromium->setViewport(c.Width + 24, c.Height + 24);
            // A new document each time, as the address may differ from the
            // last in its fragment only.
            chromium->open("about:blank");
            ASSERT_TRUE(chromium->waitUntil("location.href === 'about:blank'"));
            chromium->open("file://" + path("page.html") + "#tick=" + c.Tick);
            ASSERT_TRUE(chromium->waitUntil(PausedAt(c.Tick))) << picture;
            if (c.Scale == "1")
                EXPECT_EQ(Difference(screenshot(*chromium), expected, c.Width, c.Height), "") << picture;
            else
                EXPECT_EQ(ScaledDifference(screenshot(*chromium), expected, std::stod(c.Scale)), "") << picture;
        }
    }
};

const std::vector<std::string> kCloud = {"--seed", "42", "--size", "97x61"};

TEST_F(HtmlPageFragmentTest, TickShowsWhatTicksWritesAsPng)
{
    expectPngsShown({
        {kCloud, 97, 61, "0"},
        {kCloud, 97, 61, "1"},
        {kCloud, 97, 61, "254"},
        {kCloud, 97, 61, "255"},
        {kCloud, 97, 61, "256"},
        {{"--seed", "7", "--size", "97x61", "--factor", "9", "--palette", "topo", "--bake", "100,300,255"}, 97, 61, "77"},
        {{"--seed", "5", "--size", "203x8", "--factor", "40"}, 203, 8, "2147483647"},
        {{"--seed", "7", "--size", "97x61", "--factor", "9", "--tileable"}, 97, 61, "77"},
        // One pixel wide: the map keeps values 0, which the still picture
        // shows as entry 0 and a rotation as entry 1.
        {{"--seed", "3", "--size", "1x131", "--palette", "grey"}, 1, 131, "0"},
        {{"--seed", "3", "--size", "1x131", "--palette", "grey"}, 1, 131, "3"},
        {{"--seed", "1234", "--size", "301x157", "--factor", "3", "--bake", "17"}, 301, 157, "100"},
        // Larger than the page's drawing bands.
        {{"--seed", "9", "--size", "1500x1100", "--factor", "30"}, 1500, 1100, "12"},
        // As wide as browsers draw.
        {{"--seed", "1", "--size", "16384x2", "--factor", "5"}, 16384, 2, "3"},
    });
}

// As large on a phone or a 2x screen as on a desktop: each picture pixel a
// square of device pixels, sharp.
TEST_F(HtmlPageFragmentTest, PicturePixelsAreCssPixels)
{
    expectPngsShown({
        {kCloud, 97, 61, "40", "2"},
        {kCloud, 97, 61, "40", "3"},
        {kCloud, 97, 61, "41", "1.5"},
        {{"--seed", "11", "--size", "301x157", "--factor", "3"}, 301, 157, "250", "1.25"},
    });
}

TEST_F(HtmlPageTest, OpensShowingItsTicksAndRotatesUnlessMotionIsToBeReduced)
{
    const std::vector<std::string> picture = {"--seed", "8", "--size", "97x61", "--bake", "9"};
    std::vector<std::string> page = picture;
    page.insert(page.end(), {"--ticks", "300", path("page.html")});
    ASSERT_EQ(render(page), 0) << errors();
    const RgbPicture expected = expectedPng(picture, "300");

    auto chromium = browser(121, 85);
    chromium->setReducedMotion(true);
    chromium->open("file://" + path("page.html"));
    ASSERT_TRUE(chromium->waitUntil(PausedAt("300")));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ShownTick(*chromium), "300");
    EXPECT_EQ(Difference(screenshot(*chromium), expected, 97, 61), "");
    chromium->click(10, 10);
    EXPECT_TRUE(chromium->waitUntil(RunningPast(300)));

    chromium->setReducedMotion(false);
    chromium->open("about:blank");
    chromium->open("file://" + path("page.html"));
    EXPECT_TRUE(chromium->waitUntil(RunningPast(305)));
}

TEST_F(HtmlPageTest, ClickAndSpacePauseAndResumeTheTickCount)
{
    const std::vector<std::string> picture = {"--seed", "21", "--size", "97x61", "--factor", "4", "--palette", "wood"};
    std::vector<std::string> page = picture;
    page.push_back(path("page.html"));
    ASSERT_EQ(render(page), 0) << errors();

    auto chromium = browser(121, 85);
    chromium->open("file://" + path("page.html") + "#tick=7");
    ASSERT_TRUE(chromium->waitUntil(PausedAt("7")));

    chromium->click(50, 30);
    ASSERT_TRUE(chromium->waitUntil(RunningPast(12)));
    chromium->pressSpace();
    ASSERT_TRUE(chromium->waitUntil(kState + ".startsWith('Paused')"));
    const std::string paused = ShownTick(*chromium);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ShownTick(*chromium), paused);
    // The address links the frame shown, which is that tick's frame.
    EXPECT_EQ(chromium->evaluate("location.hash"), "#tick=" + paused);
    EXPECT_EQ(Difference(screenshot(*chromium), expectedPng(picture, paused), 97, 61), "");

    // Resumed, it goes on with the next tick.
    chromium->evaluate("window.shownTicks = []; new MutationObserver(() => shownTicks.push(" + kTick +
                       ")).observe(document.getElementById('picture'), {attributeFilter: ['data-tick']})");
    chromium->pressSpace();
    ASSERT_TRUE(chromium->waitUntil("shownTicks.length >= 2"));
    const auto shown = chromium->evaluate("shownTicks");
    EXPECT_EQ(shown[0], paused);
    EXPECT_EQ(shown[1], std::to_string(std::stoll(paused) + 1));

    chromium->click(50, 30);
    ASSERT_TRUE(chromium->waitUntil(kState + ".startsWith('Paused')"));
    EXPECT_GT(std::stoll(ShownTick(*chromium)), std::stoll(paused));
}

// A page at another speed, in the page's own virtual time: each tick the
// one after the last in its direction (backwards, the tick in 1..255 that
// a window's backward rotation shows and records), at the page's rate to
// the millisecond, and the picture paused at the last is that tick's .png.
TEST_F(HtmlPageTest, PlaysAtItsSpeedInItsDirection)
{
    const std::vector<std::string> picture = {"--seed", "21", "--size", "97x61", "--factor", "4", "--palette", "wood"};
    struct Case {
        int Speed;
        int Ticks; // at least this many
        std::string Language;
        std::string State;
    };
    for (const Case& c : std::vector<Case>{
             {-100, 100, "en-US",
              "Runs backwards from tick 3 at 100 ticks a second. A click on the picture or Space pauses."},
             {200, 100, "en-US", "Runs from tick 3 at 200 ticks a second. A click on the picture or Space pauses."},
             // 1000 / 30 ms is no whole number of milliseconds, which timers
             // count: over 90 ticks, a third of a millisecond each would be a tick.
             {-30, 90, "de-DE",
              "Läuft rückwärts ab Tick 3 mit 30 Schritten je Sekunde. Ein Klick auf das Bild oder die Leertaste hält an."},
             {1, 2, "de-DE", "Läuft ab Tick 3 mit 1 Schritt je Sekunde. Ein Klick auf das Bild oder die Leertaste hält an."},
         }) {
        const std::string speed = std::to_string(c.Speed);
        std::vector<std::string> page = picture;
        page.insert(page.end(), {"--speed", speed, path("page.html")});
        ASSERT_EQ(render(page), 0) << errors();
        // A browser of its own each time, as its time stays virtual.
        auto chromium = browser(121, 85);
        chromium->setLanguage(c.Language);
        chromium->open("file://" + path("page.html") + "#tick=3");
        ASSERT_TRUE(chromium->waitUntil(kTick + " === '3'")) << speed;
        chromium->evaluate("window.shownTicks = []; window.shownAt = []; new MutationObserver(() => {"
                           " shownTicks.push(" + kTick + "); shownAt.push(performance.now()); })"
                           ".observe(document.getElementById('picture'), {attributeFilter: ['data-tick']})");
        chromium->pauseTime();
        chromium->pressSpace();
        ASSERT_TRUE(chromium->waitUntil(kState + ".startsWith('" + c.State.substr(0, 4) + "')")) << speed;
        EXPECT_EQ(chromium->evaluate(kState), c.State);
        // The first tick may come late, as the browser's virtual time
        // starts with a leap of its own.
        const double period = 1000.0 / std::abs(c.Speed);
        chromium->advanceTime(int(c.Ticks * period) + 200);

        const auto shown = chromium->evaluate("shownTicks");
        ASSERT_GE(shown.size(), std::size_t(c.Ticks) + 1) << speed;
        std::int32_t expected = 3;
        for (const auto& tick : shown) {
            ASSERT_EQ(tick, std::to_string(expected)) << speed;
            expected = c.Speed < 0 ? TickAfterSteps(expected, -1) : expected + 1;
        }
        // The ticks keep to one schedule by the page's clock, which reads in
        // steps of 0.1 ms: the last tick comes where most of the others say,
        // within the millisecond by which a timer, counting whole ones, may
        // fire early. A tick that the browser's leap made late delays only
        // itself, and most ticks are on time.
        const auto shownAt = chromium->evaluate("shownAt");
        std::vector<double> lateness; // of each tick, against a schedule from time 0
        for (std::size_t i = 1; i < shownAt.size(); ++i)
            lateness.push_back(shownAt[i].get<double>() - double(i) * period);
        const double lastLateness = lateness.back();
        const auto median = lateness.begin() + std::ptrdiff_t(lateness.size() - 1) / 2;
        std::nth_element(lateness.begin(), median, lateness.end());
        EXPECT_NEAR(lastLateness, *median, 2.0) << speed << ": " << shownAt.dump();

        const std::string last = shown.back();
        chromium->pressSpace();
        ASSERT_TRUE(chromium->waitUntil("location.hash === '#tick=" + last + "'")) << speed;
        EXPECT_EQ(Difference(screenshot(*chromium), expectedPng(picture, last), 97, 61), "") << speed;
    }
}

TEST_F(HtmlPageTest, TheStatusLineChangesOnPauseAndResumeOnly)
{
    ASSERT_EQ(render({"--seed", "21", "--size", "97x61", path("page.html")}), 0) << errors();
    auto chromium = browser(121, 85);
    chromium->open("file://" + path("page.html") + "#tick=7");
    ASSERT_TRUE(chromium->waitUntil(PausedAt("7")));
    chromium->evaluate("window.stateChanges = 0; new MutationObserver(() => ++stateChanges).observe("
                       "document.getElementById('state'), {childList: true, characterData: true, subtree: true})");
    chromium->pressSpace();
    ASSERT_TRUE(chromium->waitUntil(RunningPast(27)));
    EXPECT_EQ(chromium->evaluate(kState),
              "Runs from tick 7 at 50 ticks a second. A click on the picture or Space pauses.");
    EXPECT_EQ(chromium->evaluate("stateChanges"), 1) << "twenty ticks shown";
    chromium->pressSpace();
    ASSERT_TRUE(chromium->waitUntil(kState + ".startsWith('Paused')"));
    EXPECT_EQ(chromium->evaluate("stateChanges"), 2);
}

TEST_F(HtmlPageTest, SpeaksGermanToGermanBrowsersAndEnglishToOthers)
{
    ASSERT_EQ(render({"--seed", "77", "--size", "30x20", "--factor", "6", "--palette", "topo", path("page.html")}), 0)
        << errors();
    struct Case {
        std::string Language, Lang, Title, Paused, MadeBy;
    };
    for (const Case& c : std::vector<Case>{
             {"de-DE", "de", "Fluxel: Startwert 77, 30x20, Faktor 6, topo",
              "Angehalten bei Tick 3. Ein Klick auf das Bild oder die Leertaste setzt fort.", "Wieder erzeugt mit "},
             {"de", "de", "Fluxel: Startwert 77, 30x20, Faktor 6, topo",
              "Angehalten bei Tick 3. Ein Klick auf das Bild oder die Leertaste setzt fort.", "Wieder erzeugt mit "},
             {"fr-FR", "en", "Fluxel: seed 77, 30x20, factor 6, topo",
              "Paused at tick 3. A click on the picture or Space resumes.", "Made again by "},
             {"en-US", "en", "Fluxel: seed 77, 30x20, factor 6, topo",
              "Paused at tick 3. A click on the picture or Space resumes.", "Made again by "},
         }) {
        auto chromium = browser(121, 85, "1");
        chromium->setLanguage(c.Language);
        chromium->open("file://" + path("page.html") + "#tick=3");
        ASSERT_TRUE(chromium->waitUntil(kTick + " === '3'")) << c.Language;
        EXPECT_EQ(chromium->evaluate("navigator.language"), c.Language);
        EXPECT_EQ(chromium->evaluate("document.documentElement.lang"), c.Lang) << c.Language;
        EXPECT_EQ(chromium->evaluate("document.title"), c.Title) << c.Language;
        EXPECT_EQ(chromium->evaluate(kState), c.Paused) << c.Language;
        EXPECT_EQ(chromium->evaluate("document.getElementById('made-by').textContent"), c.MadeBy) << c.Language;
    }
}

// Zoomed as the browser zooms (emulated: fractional CSS sizes are drawn
// differently there than on a screen, so the picture's side divides by
// each factor), the picture grows with the text, its pixels sharp.
TEST_F(HtmlPageTest, ABrowserZoomEnlargesThePictureAsItsText)
{
    const std::vector<std::string> picture = {"--seed", "11", "--size", "96x60", "--factor", "3"};
    std::vector<std::string> page = picture;
    page.push_back(path("page.html"));
    ASSERT_EQ(render(page), 0) << errors();
    const RgbPicture expected = expectedPng(picture, "5");
    auto chromium = browser(240, 160);
    chromium->open("file://" + path("page.html") + "#tick=5");
    ASSERT_TRUE(chromium->waitUntil(PausedAt("5")));
    ASSERT_EQ(Difference(screenshot(*chromium), expected, 96, 60), "");
    for (const double zoom : {2.0, 1.5, 1.0}) {
        chromium->zoom(zoom);
        ASSERT_TRUE(chromium->waitUntil("window.devicePixelRatio === " + std::to_string(zoom))) << zoom;
        const RgbPicture shown = screenshot(*chromium);
        EXPECT_EQ(ScaledDifference(shown, expected, zoom), "") << "zoomed to " << zoom;
        EXPECT_NEAR(shown.Width, 240, 1) << "the screenshot is not in device pixels";
    }
}

TEST_F(HtmlPageTest, APictureWiderThanTheWindowIsScaledDownToItsWidthOthersNot)
{
    ASSERT_EQ(render({"--seed", "11", "--size", "301x157", path("page.html")}), 0) << errors();
    const std::string size = "(() => { const r = document.getElementById('picture').getBoundingClientRect();"
                             " return r.width + 'x' + r.height; })()";
    for (const std::string scale : {"1", "2"}) {
        auto chromium = browser(400, 300, scale);
        chromium->open("file://" + path("page.html") + "#tick=0");
        ASSERT_TRUE(chromium->waitUntil(PausedAt("0")));
        // Fits: one picture pixel a CSS pixel.
        EXPECT_EQ(chromium->evaluate(size), "301x157");
        // Too wide: as wide as the window, in proportion, still crisp.
        const int narrow = 200;
        chromium->setViewport(narrow, 300);
        ASSERT_TRUE(chromium->waitUntil("document.documentElement.clientWidth === " + std::to_string(narrow)));
        // (to the 64th of a pixel in which the browser lays out)
        ASSERT_TRUE(chromium->waitUntil("Math.abs(document.getElementById('picture').getBoundingClientRect().width - " +
                                        std::to_string(narrow) + ") < 0.05"))
            << scale << ": " << chromium->evaluate(size);
        const double height = chromium->evaluate("document.getElementById('picture').getBoundingClientRect().height");
        EXPECT_NEAR(height, narrow * 157.0 / 301.0, 0.5) << scale;
        EXPECT_EQ(chromium->evaluate("getComputedStyle(document.getElementById('picture')).imageRendering"), "pixelated");
        // Wide enough again: back to CSS pixels.
        chromium->setViewport(400, 300);
        EXPECT_TRUE(chromium->waitUntil(size + " === '301x157'")) << scale;
    }
}

// On a phone (390x844 CSS pixels at 3 device pixels each) the picture is
// as wide as the screen, and its command wraps between its words, never
// inside one (as after the hyphens of --size), unless a word is wider than
// the screen itself; nothing is wider than the page.
TEST_F(HtmlPageTest, OnAPhoneTheCommandWrapsBetweenItsWords)
{
    const std::string longName = path(std::string(80, 'n') + ".html");
    for (const std::string& output : {path("page.html"), longName}) {
        ASSERT_EQ(render({"--seed", "42", "--size", "600x400", "--palette", "topo", output}), 0) << errors();
        auto chromium = browser(390, 844, "3");
        chromium->open("file://" + output + "#tick=5");
        ASSERT_TRUE(chromium->waitUntil(PausedAt("5"))) << output;
        EXPECT_EQ(chromium->evaluate("document.getElementById('picture').getBoundingClientRect().width"), 390);
        EXPECT_EQ(chromium->evaluate("document.documentElement.scrollWidth"), 390) << output;
        const std::string command = PageCommand(ReadFile(output));
        // Copied as one line, as a shell takes it.
        EXPECT_EQ(chromium->evaluate("(() => { const range = document.createRange();"
                                     " range.selectNodeContents(document.querySelector('code'));"
                                     " getSelection().addRange(range); return getSelection().toString(); })()"),
                  command);
        // Each word on one line where it fits one; the command on several.
        const auto lines = chromium->evaluate(
            "(() => { const code = document.querySelector('code'), line = parseFloat(getComputedStyle(code).lineHeight)"
            " || code.getClientRects()[0].height;"
            " const measure = document.createElement('canvas').getContext('2d');"
            " return [...code.querySelectorAll('span')].map((word) => {"
            "  measure.font = getComputedStyle(word).font;"
            "  return [word.textContent, Math.round(word.getBoundingClientRect().height / line),"
            "          measure.measureText(word.textContent).width <= code.parentElement.clientWidth]; }); })()");
        for (const auto& word : lines) {
            if (word[2] == true)
                EXPECT_EQ(word[1], 1) << word[0] << " is broken";
            else
                EXPECT_GT(word[1], 1) << word[0] << " is wider than the screen but not broken";
        }
        EXPECT_GE(chromium->evaluate("document.querySelector('code').getClientRects().length"), 2) << output;
    }
}

// Where the device is worked by touch, the hint names a tap, and a tap
// pauses and resumes as a click does.
TEST_F(HtmlPageTest, OnATouchScreenTheHintNamesATap)
{
    ASSERT_EQ(render({"--seed", "21", "--size", "97x61", path("page.html")}), 0) << errors();
    for (const std::string language : {"en-US", "de-DE"}) {
        auto chromium = browser(390, 844, "3");
        chromium->send("Emulation.setTouchEmulationEnabled", {{"enabled", true}, {"maxTouchPoints", 5}});
        chromium->setLanguage(language);
        chromium->open("file://" + path("page.html") + "#tick=3");
        ASSERT_TRUE(chromium->waitUntil(kTick + " === '3'")) << language;
        const bool german = language == "de-DE";
        EXPECT_EQ(chromium->evaluate(kState), german ? "Angehalten bei Tick 3. Tippen auf das Bild setzt fort."
                                                     : "Paused at tick 3. A tap on the picture resumes.");
        chromium->tap(40, 30);
        ASSERT_TRUE(chromium->waitUntil("Number(" + kTick + ") > 3")) << language;
        EXPECT_EQ(chromium->evaluate(kState),
                  german ? "Läuft ab Tick 3 mit 50 Schritten je Sekunde. Tippen auf das Bild hält an."
                         : "Runs from tick 3 at 50 ticks a second. A tap on the picture pauses.");
    }
}

TEST_F(HtmlPageTest, PageTakesAtMostOnePointFourTimesThePngPlus8KiB)
{
    const std::vector<std::vector<std::string>> pictures = {
        {"--seed", "1", "--size", "600x588"},
        {"--seed", "1", "--size", "600x588", "--factor", "50"},
        {"--seed", "2", "--size", "600x588", "--factor", "2000000"},
        {"--seed", "3", "--size", "1920x1080", "--factor", "2", "--bake", "40,200", "--ticks", "90"},
        {"--seed", "4", "--size", "1x5000", "--factor", "7"},
        {"--seed", "5", "--size", "5000x1", "--factor", "300"},
    };
    for (std::vector<std::string> arguments : pictures) {
        arguments.push_back(path("size.html"));
        ASSERT_EQ(render(arguments), 0) << errors();
        arguments.back() = path("size.png");
        ASSERT_EQ(render(arguments), 0) << errors();
        const auto page = fs::file_size(path("size.html")), png = fs::file_size(path("size.png"));
        EXPECT_LE(double(page), 1.4 * double(png) + 8192) << arguments[3] << " " << arguments[5];
    }
}

TEST_F(HtmlPageTest, NamesThePictureAndCarriesTheCommandThatMakesItAgain)
{
    const std::string name = path("a <b> & 'c'.html");
    ASSERT_EQ(render({"--seed", "77", "--size", "30x20", "--factor", "-6", "--palette", "Topo", "--bake", "5",
                      "--ticks", "9", name}),
              0)
        << errors();
    const std::string page = ReadFile(name);
    EXPECT_NE(page.find("<title>Fluxel: seed 77, 30x20, factor 6, topo</title>"), std::string::npos);
    EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"), std::string::npos);
    EXPECT_EQ(PageCommand(page), "fluxel-render --seed 77 --size 30x20 --factor 6 --palette topo --bake 5 --ticks 9 '" +
                                     path("a &lt;b&gt; &amp; '\\''c'\\''.html") + "'");

    // Self-contained: nothing it could load from elsewhere.
    for (const char* reference : {"src=", "href=", "url(", "@import", "http:", "https:"})
        EXPECT_EQ(page.find(reference), std::string::npos) << reference;
}

// Its command carries a speed other than the default, and makes the page
// again byte for byte.
TEST_F(HtmlPageTest, ItsCommandCarriesItsSpeedAndMakesTheSamePage)
{
    for (const std::string speed : {"-100", "-50", "7", "50"}) {
        ASSERT_EQ(render({"--seed", "31", "--size", "40x30", "--ticks", "12", "--speed", speed, path("speed.html")}), 0)
            << errors();
        const std::string page = ReadFile(path("speed.html"));
        const std::string command = PageCommand(page);
        ASSERT_TRUE(command.starts_with("fluxel-render ")) << command;
        const std::string options = command.substr(14);
        EXPECT_EQ(options, "--seed 31 --size 40x30 --factor 1 --palette firestrm --ticks 12 " +
                               (speed == "50" ? "" : "--speed " + speed + " ") + path("speed.html"));
        fs::remove(path("speed.html"));
        ASSERT_EQ(ExitStatus(std::string(FLUXEL_RENDER_EXECUTABLE) + " " + options + " 2>/dev/null"), 0) << options;
        EXPECT_EQ(ReadFile(path("speed.html")), page) << speed;
    }
}

TEST_F(HtmlPageTest, TheSameOptionsGiveTheSameBytes)
{
    const std::vector<std::string> arguments = {"--seed", "99", "--size", "64x48", "--factor", "3",
                                                "--bake", "4",    "--ticks", "8",      path("same.html")};
    ASSERT_EQ(render(arguments), 0) << errors();
    const std::string first = ReadFile(path("same.html"));
    ASSERT_EQ(render(arguments), 0) << errors();
    EXPECT_EQ(ReadFile(path("same.html")), first);
    ASSERT_EQ(render({"--seed", "99", "--size", "64x48", "--factor", "3", "--bake", "4", "--ticks", "9",
                      path("same.html")}),
              0);
    EXPECT_NE(ReadFile(path("same.html")), first);
}

TEST_F(HtmlPageTest, SidesBrowsersDoNotDrawAreRefused)
{
    for (const char* size : {"16385x1", "1x16385", "20000x20000"}) {
        EXPECT_EQ(render({"--seed", "1", "--size", size, path("wide.html")}), 2) << size;
        const std::string message = errors();
        EXPECT_NE(message.find("16384"), std::string::npos) << message;
        EXPECT_FALSE(fs::exists(path("wide.html"))) << size;
    }
    // The limit itself is taken (and drawn: see the fragment test).
    EXPECT_EQ(render({"--seed", "1", "--size", "16384x2", path("widest.html")}), 0) << errors();
}

} // namespace
} // namespace fluxel
