#include "colour_flow.h"

#include "generator.h"
#include "image_render.h"
#include "made_palettes.h"
#include "palettes.h"
#include "rotation.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fluxel {
namespace {

using namespace std::chrono_literals;

// Qt's 32-bit layout, as image_render colours it, with an alpha byte that
// carries no values.
constexpr PixelFormat kImageFormat{0xFF0000, 0xFF00, 0xFF, 4, false, 32};
// A 24-bit visual's: the fourth byte carries each pixel's map value.
constexpr PixelFormat kCarryingFormat{0xFF0000, 0xFF00, 0xFF, 4, false, 24};

SaverOptions OptionsAt(int speed, bool showFrameRate = false)
{
    SaverOptions options;
    options.Seed = 5;
    options.Speed = speed;
    options.ShowFrameRate = showFrameRate;
    return options;
}

// What fluxel-render shows at this tick (0: the still picture).
Image Rendered(const HeightMap& map, const Palette& palette, std::int32_t tick)
{
    Image image = CreateImage(map.Width, map.Height);
    if (tick == 0)
        RenderStatic(map, palette, image);
    else
        RenderCycled(map, palette, tick, image);
    return image;
}

PixelImage Pixels(Image& image, const PixelFormat& format)
{
    return {image.Bytes.data(), image.stride(), image.Width, image.Height, format};
}

Palette Stored(const std::string& name)
{
    Palette palette{};
    LoadStoredPalette(palette, name);
    return palette;
}

// The largest squared step between neighbouring entries of 1..255, 255 to 1
// among them.
int LargestStep(const Palette& palette)
{
    int largest = 0;
    for (int i = 1; i < 256; ++i) {
        const int next = i == 255 ? 1 : i + 1;
        int step = 0;
        for (int c = 0; c < 3; ++c)
            step += (palette[std::size_t(3 * i + c)] - palette[std::size_t(3 * next + c)]) *
                    (palette[std::size_t(3 * i + c)] - palette[std::size_t(3 * next + c)]);
        largest = std::max(largest, step);
    }
    return largest;
}

// Each picture's palette as the options choose it, drawn from the saver's
// own numbers: the pictures stay fluxel-render's of the seed.
TEST(PictureSource, ChoosesEachPicturesPaletteAsAsked)
{
    const Palette topo = Stored("topo");
    struct Case {
        SaverOptions::PaletteChoice Palettes;
        bool Mirrored;
    };
    for (const Case c : {Case{SaverOptions::PaletteChoice::Named, false}, Case{SaverOptions::PaletteChoice::Named, true},
                         Case{SaverOptions::PaletteChoice::RandomBuiltIn, false},
                         Case{SaverOptions::PaletteChoice::RandomMade, false},
                         Case{SaverOptions::PaletteChoice::RandomMade, true}}) {
        SaverOptions options = OptionsAt(50);
        options.Palettes = c.Palettes;
        options.PaletteMirrored = c.Mirrored;
        PictureSource source(options, topo);
        RandomSource random{5};
        std::vector<Palette> shown;
        for (int picture = 0; picture < 4; ++picture) {
            HeightMap map, expected(30, 20);
            Palette palette{};
            source.make(30, 20, map, palette);
            GenerateMap(expected, random, options.Factor, false);
            EXPECT_EQ(map.Cells, expected.Cells);
            shown.push_back(c.Mirrored ? Unmirrored(palette) : palette);
        }
        for (const Palette& palette : shown) {
            const bool builtIn = std::ranges::any_of(PaletteNames(), [&](const auto& name) { return palette == Stored(name); });
            if (c.Palettes == SaverOptions::PaletteChoice::Named) {
                EXPECT_EQ(palette, topo);
            } else if (c.Palettes == SaverOptions::PaletteChoice::RandomBuiltIn) {
                EXPECT_TRUE(builtIn);
            } else {
                EXPECT_FALSE(builtIn);
                EXPECT_LE(LargestStep(palette), 16 * 16); // as random:N makes them
            }
        }
        if (c.Palettes == SaverOptions::PaletteChoice::RandomMade) {
            EXPECT_NE(shown[0], shown[1]);
        }
    }
}

// The still picture, then ticks in the speed's direction, each from the map
// or, where the pixels carry their values, from the pixels themselves.
TEST(ColourFlow, ShowsTheStillPictureThenTicksInTheSpeedsDirection)
{
    struct Case {
        int Speed;
        PixelFormat Format;
        std::int32_t Ticks[4];
    };
    const Case cases[] = {
        {50, kImageFormat, {0, 1, 2, 3}},
        {-50, kImageFormat, {0, 253, 252, 251}},
        {7, kCarryingFormat, {0, 1, 2, 3}},
        {-200, kCarryingFormat, {0, 253, 252, 251}},
    };
    for (const Case& test : cases) {
        const SaverOptions options = OptionsAt(test.Speed);
        Palette chosen{};
        LoadStoredPalette(chosen, "topo");
        PictureSource pictures(options, chosen), same(options, chosen);
        HeightMap map;
        Palette palette;
        same.make(64, 48, map, palette);

        ColourFlow flow(options);
        const auto start = SaverClock::now();
        flow.start(pictures, 64, 48, start);
        Image drawn = CreateImage(64, 48);
        for (int frame = 0; frame < 4; ++frame) {
            flow.draw(Pixels(drawn, test.Format), frame > 0, flow.nextTick());
            Image expected = Rendered(map, palette, test.Ticks[frame]);
            if (test.Format.Depth == 24) {
                for (std::size_t i = 0; i < map.Cells.size(); ++i)
                    ASSERT_EQ(drawn.Bytes[4 * i + 3], map.Cells[i]);
                for (std::size_t i = 3; i < drawn.Bytes.size(); i += 4)
                    expected.Bytes[i] = drawn.Bytes[i];
            }
            ASSERT_EQ(drawn.Bytes, expected.Bytes) << "speed " << test.Speed << ", frame " << frame;
        }
        // 1/|speed| seconds a tick.
        EXPECT_EQ(flow.nextTick() - start, 4 * std::chrono::milliseconds(1000 / std::abs(test.Speed)));
    }
}

// A late tick moves the schedule on rather than drawing the missed ones at
// once; a new picture starts its schedule afresh and goes on from the
// random state the one before left.
TEST(ColourFlow, DropsLateTicksAndMakesTheNextPictureFromTheStateLeft)
{
    const SaverOptions options = OptionsAt(50);
    Palette chosen{};
    LoadStoredPalette(chosen, "firestrm");
    PictureSource pictures(options, chosen), same(options, chosen);
    ColourFlow flow(options);
    const auto start = SaverClock::now();
    flow.start(pictures, 40, 30, start);
    EXPECT_EQ(flow.nextPicture() - start, std::chrono::seconds(kDefaultIntervalSeconds));
    Image drawn = CreateImage(40, 30);
    flow.draw(Pixels(drawn, kImageFormat), false, start + 1s);
    EXPECT_EQ(flow.nextTick(), start + 1s);

    HeightMap first, second;
    Palette palette;
    same.make(40, 30, first, palette);
    same.make(50, 20, second, palette);
    flow.start(pictures, 50, 20, start + 2s);
    EXPECT_EQ(flow.nextTick(), start + 2s);
    EXPECT_EQ(flow.pictureNumber(), 2u);
    Image next = CreateImage(50, 20);
    flow.draw(Pixels(next, kImageFormat), false, start + 2s);
    EXPECT_EQ(next.Bytes, Rendered(second, palette, 0).Bytes);
}

// The frame rate covers only its box in the lower left corner: every other
// pixel is the exact picture, also where the pixels carry their values.
TEST(ColourFlow, TheFrameRateCoversOnlyItsCorner)
{
    constexpr int width = 400, height = 1200;
    const int box = FrameRateHeight(height);
    ASSERT_GT(box, 0);
    ASSERT_LT(box, height / 20);
    Palette chosen{};
    LoadStoredPalette(chosen, "firestrm");
    for (const PixelFormat& format : {kImageFormat, kCarryingFormat}) {
        ColourFlow plain(OptionsAt(50)), counted(OptionsAt(50, true));
        PictureSource pictures(OptionsAt(50), chosen), same(OptionsAt(50), chosen);
        const auto start = SaverClock::now();
        plain.start(pictures, width, height, start);
        counted.start(same, width, height, start);
        Image expected = CreateImage(width, height), drawn = CreateImage(width, height);
        // 51 frames 20 ms apart: one second.
        for (int frame = 0; frame <= 50; ++frame) {
            plain.draw(Pixels(expected, format), frame > 0, start + frame * 20ms);
            counted.draw(Pixels(drawn, format), frame > 0, start + frame * 20ms);
        }
        std::size_t differing = 0, white = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* a = expected.row(y) + 4 * x;
                const std::uint8_t* b = drawn.row(y) + 4 * x;
                if (!std::equal(a, a + 3, b)) {
                    ++differing;
                    ASSERT_GE(y, height - box) << "x " << x;
                    ASSERT_LT(x, width / 2) << "y " << y;
                }
                white += b[0] == 255 && b[1] == 255 && b[2] == 255;
            }
        }
        EXPECT_GT(differing, 0u);
        EXPECT_GT(white, 0u);
    }
}

TEST(FrameRateMeter, CountsTheFramesOfEachSecond)
{
    FrameRateMeter meter;
    const auto start = SaverClock::now();
    for (int frame = 0; frame < 50; ++frame)
        meter.count(start + frame * 20ms);
    EXPECT_EQ(meter.text(), "FPS:");
    meter.count(start + 1s);
    EXPECT_EQ(meter.text(), "FPS: 50.0");
    for (int frame = 1; frame <= 5; ++frame)
        meter.count(start + 1s + frame * 400ms);
    EXPECT_EQ(meter.text(), "FPS: 2.5");
}

} // namespace
} // namespace fluxel
