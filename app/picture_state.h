#pragma once

#include "height_map.h"
#include "palettes.h"
#include "random.h"
#include "recipe.h"
#include "rotation_speed.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

// The picture behind the window and the steps on it, without any of Qt:
// the map, the palette, the random source, how the map was made and how the
// picture shown is made, and the colour rotation's counter.
//
// The map shown is shared with whoever paints it. A stop bakes the reached
// shift into a copy while the screen keeps the last tick's colours from the
// map as it was: a bake cannot be undone.
class PictureState {
public:
    using Clock = std::chrono::steady_clock;
    // When a new picture's step began and how long its generation took, for
    // the caption's two times.
    struct Timing {
        Clock::time_point Started;
        std::int64_t GenerationNanoseconds = 0;
    };

    PictureState();

    const fluxel::HeightMap& map() const { return *map_; }
    // The map the picture shown is made of, and how it is coloured.
    const std::shared_ptr<const fluxel::HeightMap>& shownMap() const { return shownMap_; }
    const fluxel::PictureRecipe& shownRecipe() const { return shown_; }
    bool hasPicture() const { return !shownMap_->Cells.empty(); }
    const fluxel::Palette& palette() const { return palette_; }
    fluxel::RandomSource& random() { return random_; }
    std::int32_t counter() const { return counter_; }
    bool isRotating() const { return rotating_; }
    // The rotation's ticks a second, negative backwards: how it runs, and
    // how a page saved of the picture plays.
    int rotationSpeed() const { return rotationSpeed_; }
    void setRotationSpeed(int ticksPerSecond) { rotationSpeed_ = ticksPerSecond; }

    // A built-in palette by its name, a made one (random:N, gradient:...)
    // by its, or a palette file added in this run by its path; mirrored,
    // there and back.
    void loadPalette(const std::string& name, bool mirrored = false);
    // A palette file's colours as read, which outlive the file; read again,
    // the new colours.
    void addPaletteFile(const std::string& path, const fluxel::Palette& colours);
    // The colours a palette's name stands for, as loadPalette() takes them.
    fluxel::Palette coloursOf(const std::string& name) const;
    // Any palette, under the name a recipe records: a palette file's path.
    void usePalette(const fluxel::Palette& colours, const std::string& name, bool mirrored = false);
    const std::string& paletteName() const { return recipe_.PaletteName; }
    bool paletteMirrored() const { return recipe_.PaletteMirrored; }
    // Shows the colours without making them the picture's palette, as an
    // editor previews them; loadPalette() or usePalette() ends it.
    void previewPalette(const fluxel::Palette& shown) { palette_ = shown; }
    // A gradient the user made is called "Verlauf 1", "Verlauf 2" … in this
    // run, in the list, in proposed file names and in palette files: its
    // title, given the first time it is asked for.
    std::string titleGradient(const std::string& name, bool mirrored);
    // That title, or the name for any other palette.
    std::string paletteTitle(const std::string& name, bool mirrored) const;
    // Empties the map. Whoever paints the picture lets it go first, so that
    // a new map never needs memory beside the old one.
    void release();
    // Whether the pictures made from now on tile without a seam.
    void setTiling(fluxel::Tiling tiling) { tiling_ = tiling; }
    fluxel::Tiling tiling() const { return tiling_; }
    // A new picture of the given size from the random source, shown still.
    Timing generate(int width, int height, std::int32_t factor);
    // The picture a record describes, made again as fluxel-render makes it
    // through the colours it was saved with, in the state a rotation stopped
    // at the recorded tick leaves; the random draws go on from where the
    // picture's ended. The pictures after it tile as it does.
    Timing restore(const fluxel::PictureRecipe& record, const fluxel::Palette& colours);
    // The map as it is now, coloured without a rotation.
    void showStill();

    void startRotation();
    // One tick: the counter and the colours move on by one step.
    void advance();
    // Ends the rotation and carries the reached shift into the map; the
    // picture shown stays as the last tick left it.
    void stopAndBake();
    // Ends the rotation without the bake, for a map about to be replaced.
    void endRotation() { rotating_ = false; }

    // One tick back: the colours move one step back. Any mix of ticks on
    // and back shows a tick of the forward rotation, in 1..255 after a
    // step back, and is recorded as that tick.
    void advanceBackwards();
    // While no rotation runs: the colours one tick on (1) or back (-1) from
    // those shown, in the state a rotation stopped at that tick leaves, as
    // if it had stopped there instead of where the picture shown stopped.
    void step(int direction);

private:
    void bake(std::int32_t counter);
    void showTick(std::int32_t ticks);

    fluxel::RandomSource random_;
    std::shared_ptr<fluxel::HeightMap> map_;
    std::shared_ptr<const fluxel::HeightMap> shownMap_;
    fluxel::Palette palette_{};
    std::map<std::string, fluxel::Palette> paletteFiles_; // by path
    std::map<std::pair<std::string, bool>, std::string> gradientTitles_; // by name and mirror
    fluxel::PictureRecipe recipe_; // how the map was made
    fluxel::PictureRecipe shown_;  // how the picture shown was made
    std::int32_t counter_ = 0;
    bool rotating_ = false;
    int rotationSpeed_ = fluxel::kDefaultRotationSpeed;
    fluxel::Tiling tiling_ = fluxel::Tiling::Plain;
};
