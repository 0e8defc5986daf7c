#pragma once

#include "frame_rate.h"
#include "height_map.h"
#include "palettes.h"
#include "pixel_format.h"
#include "random.h"
#include "saver_options.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>

namespace fluxel {

using SaverClock = std::chrono::steady_clock;

// Pixels to colour into: rows of stride bytes in format.
struct PixelImage {
    std::uint8_t* Pixels = nullptr;
    std::size_t Stride = 0;
    int Width = 0;
    int Height = 0;
    PixelFormat Format;
};

// Where the pictures come from: the one random state of the run, each
// picture going on from the state the one before left, as fluxel-render's
// pictures of the same seed do, and the palette each takes.
class PictureSource {
public:
    PictureSource(const SaverOptions& options, const Palette& chosenPalette);

    // The next picture at this size, fluxel-render's from the current state.
    void make(int width, int height, HeightMap& map, Palette& palette);
    // The random state the next picture starts from.
    std::uint32_t state() const { return random_.GeneratorState; }

private:
    std::int32_t factor_;
    SaverOptions::PaletteChoice palettes_;
    bool mirrored_;
    Palette chosenPalette_;
    RandomSource random_;
    std::mt19937 paletteChoice_;
};

// One surface's picture and the ticks of its rotation: the still picture
// first, then one tick each 1/|speed| seconds, forwards or backwards, each
// the picture fluxel-render makes with --ticks; a new picture every
// interval. A tick that comes late is not made up for.
class ColourFlow {
public:
    explicit ColourFlow(const SaverOptions& options);

    bool hasPicture() const { return map_.Width > 0; }
    int width() const { return map_.Width; }
    int height() const { return map_.Height; }
    // Counts from 1 with each picture, so that an image can tell whether it
    // holds a moment of the picture shown now.
    std::uint64_t pictureNumber() const { return pictureNumber_; }

    void start(PictureSource& source, int width, int height, SaverClock::time_point now);
    SaverClock::time_point nextTick() const { return nextTick_; }
    SaverClock::time_point nextPicture() const { return nextPicture_; }

    // Colours the tick due into an image of the picture's size and moves on
    // to the next one. holdsPicture says the image was coloured from this
    // picture before: where its pixels carry their map values, it is then
    // recoloured from itself.
    void draw(const PixelImage& image, bool holdsPicture, SaverClock::time_point now);

private:
    SaverClock::duration tick_;
    int direction_;
    SaverClock::duration interval_;
    bool showFrameRate_;

    HeightMap map_;
    Palette palette_{};
    std::uint64_t pictureNumber_ = 0;
    std::int32_t counter_ = 0;
    bool rotating_ = false;
    SaverClock::time_point nextTick_, nextPicture_;
    FrameRateMeter frameRate_;
};

} // namespace fluxel
