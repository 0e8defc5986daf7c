#include "colour_flow.h"

#include "generator.h"
#include "made_palettes.h"
#include "render.h"
#include "rotation.h"
#include "rotation_speed.h"

#include <algorithm>

namespace fluxel {

PictureSource::PictureSource(const SaverOptions& options, const Palette& chosenPalette)
    : factor_(options.Factor), palettes_(options.Palettes), mirrored_(options.PaletteMirrored),
      chosenPalette_(chosenPalette), paletteChoice_(std::random_device{}())
{
    if (options.Seed)
        random_.GeneratorState = *options.Seed;
    else
        SeedFromClock(random_);
}

void PictureSource::make(int width, int height, HeightMap& map, Palette& palette)
{
    PrepareMap(map, width, height);
    GenerateMap(map, random_, factor_, map.Width < map.Height);
    // The palettes' draws are the saver's own, never the picture's random
    // state, so the pictures stay those of fluxel-render.
    switch (palettes_) {
    case SaverOptions::PaletteChoice::Named:
        palette = chosenPalette_;
        break;
    case SaverOptions::PaletteChoice::RandomBuiltIn: {
        const auto& names = PaletteNames();
        LoadStoredPalette(palette, names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(paletteChoice_)]);
        break;
    }
    case SaverOptions::PaletteChoice::RandomMade:
        palette = RandomPalette(std::uint32_t(paletteChoice_()));
        break;
    }
    if (mirrored_)
        palette = Mirrored(palette);
}

ColourFlow::ColourFlow(const SaverOptions& options)
    : tick_(std::chrono::milliseconds(TickMilliseconds(std::abs(options.Speed)))),
      direction_(options.Speed < 0 ? -1 : 1), interval_(std::chrono::seconds(options.IntervalSeconds)),
      showFrameRate_(options.ShowFrameRate)
{
}

void ColourFlow::start(PictureSource& source, int width, int height, SaverClock::time_point now)
{
    source.make(width, height, map_, palette_);
    ++pictureNumber_;
    counter_ = 0;
    rotating_ = false;
    nextPicture_ = now + interval_;
    nextTick_ = now;
}

void ColourFlow::draw(const PixelImage& image, bool holdsPicture, SaverClock::time_point now)
{
    const IndexTable shown = rotating_ ? CycledIndexTable(counter_) : StaticIndexTable();
    // On this thread alone: a tick takes a small part of its 20 ms, and
    // sharing it with the pool's workers would only add the cost of waking them.
    const RowColourer colourer = PixelColourer(palette_, shown, image.Format);
    // Between ticks the caches lose both map and image: an image that
    // carries its values is read once, not beside the map. The frame rate's
    // rows carry none.
    const bool fromImage = holdsPicture && CarriesMapValues(image.Format);
    const int overlayTop = showFrameRate_ ? map_.Height - FrameRateHeight(map_.Height) : map_.Height;
    for (int y = 0; y < map_.Height; ++y) {
        std::uint8_t* row = image.Pixels + std::size_t(y) * image.Stride;
        if (fromImage && y < overlayTop)
            colourer.recolour(row, map_.Width);
        else
            colourer.colour(map_.row(y), map_.Width, row);
    }
    if (showFrameRate_) {
        frameRate_.count(now);
        DrawFrameRate(image, frameRate_.text());
    }
    if (rotating_)
        counter_ = direction_ > 0 ? NextCounter(counter_) : TickAfterSteps(counter_, -1);
    else
        counter_ = direction_ > 0 ? 1 : TickAfterSteps(kStillTick, -1);
    rotating_ = true;
    nextTick_ = std::max(nextTick_ + tick_, now);
}

} // namespace fluxel
