#include "picture_state.h"

#include "rotation.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace fluxel;
using namespace fluxel::testing_support;

namespace {

HeightMap Baked(HeightMap map, std::int32_t counter)
{
    BakeRotation(map, counter);
    return map;
}

PictureState Generated(int width, int height, std::int32_t factor, std::uint32_t seed, const std::string& palette)
{
    PictureState state;
    state.loadPalette(palette);
    state.random().GeneratorState = seed;
    state.generate(width, height, factor);
    return state;
}

TEST(PictureState, GeneratesFromTheRandomSourceAndRecordsHow)
{
    PictureState state;
    EXPECT_FALSE(state.hasPicture());
    state.loadPalette("wood");
    state.random().GeneratorState = 4242;
    const PictureState::Timing timing = state.generate(30, 20, 7);
    EXPECT_EQ(state.map().Cells, GeneratedMap(30, 20, 7, 4242).Cells);
    EXPECT_EQ(state.shownMap().get(), &state.map());
    EXPECT_EQ(state.palette(), StoredPalette("wood"));
    const PictureRecipe& shown = state.shownRecipe();
    EXPECT_EQ(shown.Seed, 4242u);
    EXPECT_EQ(shown.Width, 30);
    EXPECT_EQ(shown.Height, 20);
    EXPECT_EQ(shown.Factor, 7);
    EXPECT_EQ(shown.PaletteName, "wood");
    EXPECT_EQ(shown.Ticks, 0);
    EXPECT_GE(timing.GenerationNanoseconds, 0);
    EXPECT_LE(timing.Started + std::chrono::nanoseconds(timing.GenerationNanoseconds), PictureState::Clock::now());

    // The next picture goes on with the random sequence, a portrait one too.
    const std::uint32_t next = state.random().GeneratorState;
    EXPECT_NE(next, 4242u);
    state.generate(20, 30, 7);
    EXPECT_EQ(state.map().Cells, GeneratedMap(20, 30, 7, next).Cells);
    EXPECT_EQ(state.shownRecipe().Seed, next);
}

// A tick recolours the map shown without copying it; a stop bakes the
// reached shift into the map while the picture shown stays the last tick's.
TEST(PictureState, StopBakesWhileTheLastTickStaysShown)
{
    PictureState state = Generated(16, 12, 3, 99, "firestrm");
    const HeightMap original = state.map();
    state.startRotation();
    for (int tick = 0; tick < 5; ++tick)
        state.advance();
    EXPECT_TRUE(state.isRotating());
    EXPECT_EQ(state.counter(), 5);
    EXPECT_EQ(state.shownRecipe().Ticks, 5);
    EXPECT_EQ(state.shownMap().get(), &state.map());

    const std::shared_ptr<const HeightMap> lastTick = state.shownMap();
    state.stopAndBake();
    EXPECT_FALSE(state.isRotating());
    EXPECT_EQ(state.shownMap(), lastTick);
    EXPECT_EQ(state.shownMap()->Cells, original.Cells);
    EXPECT_EQ(state.shownRecipe().Ticks, 5);
    EXPECT_EQ(state.map().Cells, Baked(original, 5).Cells);

    state.showStill();
    EXPECT_EQ(state.shownMap().get(), &state.map());
    EXPECT_EQ(state.shownRecipe().Ticks, 0);
    EXPECT_EQ(state.shownRecipe().Bakes, std::vector<std::int32_t>{5});
}

TEST(PictureState, EndingWithoutTheBakeLeavesTheMap)
{
    PictureState state = Generated(8, 8, 1, 5, "grey");
    const HeightMap original = state.map();
    state.startRotation();
    state.advance();
    state.endRotation();
    EXPECT_FALSE(state.isRotating());
    EXPECT_EQ(state.map().Cells, original.Cells);
}

TEST(PictureState, CounterWrapsAtItsPeriod)
{
    PictureState state = Generated(4, 3, 1, 8, "grey");
    state.startRotation();
    for (int tick = 0; tick < kCounterPeriod; ++tick)
        state.advance();
    EXPECT_EQ(state.counter(), 0);
    EXPECT_EQ(state.shownRecipe().Ticks, kCounterPeriod); // the same colours as tick 0 of a rotation
}

// A record of a picture shown after two stops and during a third rotation
// makes the same map, the same picture shown and the same next picture.
TEST(PictureState, RestoresThePictureARecordDescribes)
{
    PictureState saving = Generated(40, 30, 6, 2024, "wood");
    for (int ticks : {4, 9}) {
        saving.startRotation();
        for (int tick = 0; tick < ticks; ++tick)
            saving.advance();
        saving.stopAndBake();
    }
    saving.startRotation();
    for (int tick = 0; tick < 3; ++tick)
        saving.advance();
    const PictureRecipe record = saving.shownRecipe();
    ASSERT_EQ(record.Bakes, (std::vector<std::int32_t>{4, 9}));
    ASSERT_EQ(record.Ticks, 3);

    PictureState opened = Generated(5, 5, 1, 1, "grey");
    opened.restore(record, StoredPalette("wood"));
    EXPECT_EQ(opened.palette(), StoredPalette("wood"));
    EXPECT_EQ(opened.shownRecipe().PaletteName, "wood");
    EXPECT_EQ(opened.shownMap()->Cells, saving.shownMap()->Cells);
    EXPECT_EQ(opened.shownRecipe().Ticks, 3);
    EXPECT_EQ(opened.map().Cells, Baked(saving.map(), 3).Cells); // as a stop at the recorded tick leaves it
    EXPECT_FALSE(opened.isRotating());

    saving.stopAndBake();
    saving.generate(40, 30, 6);
    opened.generate(40, 30, 6);
    EXPECT_EQ(opened.map().Cells, saving.map().Cells);
}

// The tiling set holds for the pictures made after it, not for the one
// shown, even while it rotates; a restored picture brings its own.
TEST(PictureState, TilingHoldsForTheNextPicturesAndComesWithARestoredOne)
{
    PictureState state = Generated(30, 20, 4, 7, "topo");
    state.startRotation();
    state.setTiling(Tiling::Seamless);
    state.advance();
    EXPECT_EQ(state.shownRecipe().Edges, Tiling::Plain);
    state.endRotation();
    const std::uint32_t next = state.random().GeneratorState;
    state.generate(30, 20, 4);
    EXPECT_EQ(state.shownRecipe().Edges, Tiling::Seamless);
    EXPECT_EQ(state.map().Cells, GeneratedMap(30, 20, 4, next, Tiling::Seamless).Cells);
    const PictureRecipe seamless = state.shownRecipe();

    PictureState opened = Generated(5, 5, 1, 1, "grey");
    opened.restore(seamless, StoredPalette("topo"));
    EXPECT_EQ(opened.tiling(), Tiling::Seamless);
    EXPECT_EQ(opened.map().Cells, state.map().Cells);
    PictureRecipe plain = seamless;
    plain.Edges = Tiling::Plain;
    opened.restore(plain, StoredPalette("topo"));
    EXPECT_EQ(opened.tiling(), Tiling::Plain);
    EXPECT_EQ(opened.map().Cells, GeneratedMap(30, 20, 4, next).Cells);
}

// A palette file read in this run is loaded by its path with the colours
// as read, whatever the file holds later; read again, with the new ones.
// Names of built-in palettes still load those.
TEST(PictureState, APaletteFileLoadsByItsPathWithTheColoursAsRead)
{
    Palette first{}, second{};
    first.fill(7);
    second.fill(9);
    PictureState state;
    state.addPaletteFile("/nowhere/eigen.gpl", first);
    state.loadPalette("/nowhere/eigen.gpl");
    state.generate(8, 6, 3);
    EXPECT_EQ(state.palette(), first);
    EXPECT_EQ(state.shownRecipe().PaletteName, "/nowhere/eigen.gpl");

    state.addPaletteFile("/nowhere/eigen.gpl", second);
    EXPECT_EQ(state.coloursOf("/nowhere/eigen.gpl"), second);
    EXPECT_EQ(state.coloursOf("wood"), StoredPalette("wood"));
    state.loadPalette("wood");
    EXPECT_EQ(state.palette(), StoredPalette("wood"));
}

TEST(PictureState, ReleaseEmptiesTheMap)
{
    PictureState state = Generated(10, 10, 1, 3, "grey");
    state.release();
    EXPECT_FALSE(state.hasPicture());
    EXPECT_TRUE(state.map().Cells.empty());
}

} // namespace
