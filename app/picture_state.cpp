/*
 * Holds the height map, the recipe that made it and the recipe of what is shown, and carries out
 * generating, restoring, rotating and stepping on them. The map and the shown map are shared
 * pointers. bake() copies the map only while the shown one still points at it, so the screen keeps
 * the map from before the bake. Each bake is appended to recipe_.Bakes, so that restore() can
 * replay it.
 */
#include "picture_state.h"

#include "made_palettes.h"
#include "rotation.h"

PictureState::PictureState() : map_(std::make_shared<fluxel::HeightMap>()), shownMap_(map_) {}

void PictureState::loadPalette(const std::string& name, bool mirrored)
{
    usePalette(coloursOf(name), name, mirrored);
}

void PictureState::addPaletteFile(const std::string& path, const fluxel::Palette& colours)
{
    paletteFiles_[path] = colours;
}

fluxel::Palette PictureState::coloursOf(const std::string& name) const
{
    // A palette file added in this run wins over a made or built-in palette of the same name.
    const auto file = paletteFiles_.find(name);
    if (file != paletteFiles_.end())
        return file->second;
    if (fluxel::NamesMadePalette(name))
        return fluxel::MakePalette(name);
    fluxel::Palette colours{};
    fluxel::LoadStoredPalette(colours, name);
    return colours;
}

void PictureState::usePalette(const fluxel::Palette& colours, const std::string& name, bool mirrored)
{
    recipe_.PaletteName = name;
    recipe_.PaletteMirrored = mirrored;
    palette_ = fluxel::ShownPalette(recipe_, colours);
}

std::string PictureState::titleGradient(const std::string& name, bool mirrored)
{
    // try_emplace inserts only for a new name and mirror pair, and the map's size then numbers it:
    // the third new pair becomes "Verlauf 3", and asking again returns the same title.
    const auto [title, added] = gradientTitles_.try_emplace({name, mirrored});
    if (added)
        title->second = "Verlauf " + std::to_string(gradientTitles_.size());
    return title->second;
}

std::string PictureState::paletteTitle(const std::string& name, bool mirrored) const
{
    const auto title = gradientTitles_.find({name, mirrored});
    return title != gradientTitles_.end() ? title->second : name;
}

void PictureState::release()
{
    map_ = std::make_shared<fluxel::HeightMap>();
    shownMap_ = map_;
}

PictureState::Timing PictureState::generate(int width, int height, std::int32_t factor)
{
    Timing timing;
    timing.Started = Clock::now();
    shownMap_ = map_; // a frame kept from a stopped rotation goes
    if (map_->Width != width || map_->Height != height) {
        release(); // before allocating, so old and new never need memory together
        map_ = std::make_shared<fluxel::HeightMap>(width, height);
        shownMap_ = map_;
    }
    recipe_.Seed = random_.GeneratorState; // before the corner draws
    recipe_.Width = width;
    recipe_.Height = height;
    recipe_.Factor = factor;
    recipe_.Edges = tiling_;
    recipe_.Bakes.clear();
    fluxel::GenerateRecipeMap(*map_, random_, recipe_);
    timing.GenerationNanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - timing.Started).count();
    showStill();
    return timing;
}

PictureState::Timing PictureState::restore(const fluxel::PictureRecipe& record, const fluxel::Palette& colours)
{
    // Palette and tiling are set before generate(), so the recipe it fills records them; the seed
    // restarts the draws where the record's picture began.
    release();
    usePalette(colours, record.PaletteName, record.PaletteMirrored);
    random_ = fluxel::RandomSource{record.Seed};
    tiling_ = record.Edges;
    const Timing timing = generate(record.Width, record.Height, record.Factor);
    // The recorded bakes are replayed in order on the fresh map. The screen then shows the
    // recorded tick on that map, and baking the tick into a copy leaves the state a stop there
    // would.
    fluxel::BakeRotations(*map_, record.Bakes);
    recipe_.Bakes = record.Bakes;
    showTick(record.Ticks);
    if (record.Ticks != 0)
        bake(record.Ticks);
    return timing;
}

void PictureState::showStill()
{
    showTick(0);
}

void PictureState::showTick(std::int32_t ticks)
{
    shown_ = recipe_;
    shown_.Ticks = ticks;
    shownMap_ = map_;
}

void PictureState::startRotation()
{
    counter_ = 0;
    rotating_ = true;
}

// Recolouring needs no copy of the map: nothing is allocated per tick.
void PictureState::advance()
{
    counter_ = fluxel::NextCounter(counter_);
    // A recipe's tick 0 means "not rotating"; a whole period on shows the same colours.
    showTick(counter_ == 0 ? fluxel::kCounterPeriod : counter_);
}

void PictureState::stopAndBake()
{
    rotating_ = false;
    bake(counter_);
}

void PictureState::bake(std::int32_t counter)
{
    // A copy is made only while the screen shares the map, so the shown map keeps the unbaked
    // cells; after a first bake, map_ is already its own.
    if (shownMap_ == map_)
        map_ = std::make_shared<fluxel::HeightMap>(*map_);
    fluxel::BakeRotation(*map_, counter);
    recipe_.Bakes.push_back(counter);
}

void PictureState::advanceBackwards()
{
    counter_ = fluxel::TickAfterSteps(counter_, -1);
    showTick(counter_);
}

// The map shown is the one before the last bake; the still picture shows
// the colours of tick 254.
void PictureState::step(int direction)
{
    const std::int32_t shownTick = shown_.Ticks != 0 ? shown_.Ticks : fluxel::kStillTick;
    const std::int32_t tick = fluxel::TickAfterSteps(shownTick, direction);
    // Starting from the shown map rather than map_ drops the last stop's bake, so the new bakes
    // are the shown ones plus this tick.
    map_ = std::make_shared<fluxel::HeightMap>(*shownMap_);
    fluxel::BakeRotation(*map_, tick);
    recipe_.Bakes = shown_.Bakes;
    recipe_.Bakes.push_back(tick);
    shown_.Ticks = tick;
}
