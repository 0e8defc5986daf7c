// The rotation under the user's hand: backwards, stepped, and any mix of
// them with the forward rotation, each state re-made exactly by its record.

#include "picture_state.h"

#include "image_render.h"
#include "rotation.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace fluxel;

namespace {

// A picture in firestrm from the seed given. The tests call it twice with equal arguments to get
// states they can compare.
PictureState Generated(int width, int height, std::int32_t factor, std::uint32_t seed)
{
    PictureState state;
    state.loadPalette("firestrm");
    state.random().GeneratorState = seed;
    state.generate(width, height, factor);
    return state;
}

// The pixels on screen.
Image Shown(const PictureState& state)
{
    // Reads the shown map through the palette and the index table for the shown recipe, whose
    // ticks pick the rotation.
    Image image = CreateImage(state.shownMap()->Width, state.shownMap()->Height);
    RenderThroughIndexTable(*state.shownMap(), state.palette(), ShownIndexTable(state.shownRecipe()), image);
    return image;
}

// The picture a record describes, as the window opens it.
PictureState Restored(const PictureRecipe& record)
{
    PictureState state;
    // Colours come from the stored palette of the record's name, so only built-in palettes restore
    // here.
    state.restore(record, testing_support::StoredPalette(record.PaletteName));
    return state;
}

TEST(PictureStateRotation, BackwardsShowsTheTicksBefore)
{
    PictureState state = Generated(40, 30, 4, 7);
    state.startRotation();
    for (int tick = 0; tick < 3; ++tick)
        state.advance();
    // A second state, advanced once from the same start, gives the picture at tick 1.
    const Image atTick1 = [&] {
        PictureState forward = Generated(40, 30, 4, 7);
        forward.startRotation();
        forward.advance();
        return Shown(forward);
    }();
    // Three ticks on, then two back, lands on tick 3 − 2 = 1.
    state.advanceBackwards();
    state.advanceBackwards();
    EXPECT_EQ(state.shownRecipe().Ticks, 1);
    EXPECT_EQ(Shown(state).Bytes, atTick1.Bytes);
    state.advanceBackwards(); // behind tick 1 comes tick 255
    EXPECT_EQ(state.shownRecipe().Ticks, 255);
    // The counter wraps to 255 as well, together with the recorded ticks.
    EXPECT_EQ(state.counter(), 255);
}

TEST(PictureStateRotation, TwoStepsBackAfterAStopAreTheRecordTwoTicksEarlier)
{
    PictureState state = Generated(40, 30, 4, 11);
    state.startRotation();
    for (int tick = 0; tick < 9; ++tick)
        state.advance();
    state.stopAndBake();
    PictureRecipe expected = state.shownRecipe();
    // Nine ticks and a stop, then two steps back: the expected record is the stopped one with
    // ticks 9 − 2 = 7.
    expected.Ticks = 7;
    state.step(-1);
    state.step(-1);
    EXPECT_EQ(state.shownRecipe().Ticks, 7);
    EXPECT_EQ(state.shownRecipe().Bakes, expected.Bakes);
    const PictureState restored = Restored(expected);
    // Both the pixels shown and the baked map must equal those of a state restored from that
    // record.
    EXPECT_EQ(Shown(state).Bytes, Shown(restored).Bytes);
    EXPECT_EQ(state.map().Cells, restored.map().Cells);
}

TEST(PictureStateRotation, AStepFromTheStillPictureIsTick253Or255)
{
    // From the still picture at tick 254, a step goes down to 253 or up to 255, with nothing baked
    // yet. The opposite step then returns to the still picture.
    for (const auto& [direction, tick] : {std::pair{-1, 253}, std::pair{1, 255}}) {
        PictureState state = Generated(25, 25, 9, 3);
        const Image still = Shown(state);
        state.step(direction);
        EXPECT_EQ(state.shownRecipe().Ticks, tick);
        EXPECT_EQ(state.shownRecipe().Bakes, std::vector<std::int32_t>{});
        EXPECT_EQ(state.map().Cells, Restored(state.shownRecipe()).map().Cells);
        state.step(-direction);
        EXPECT_EQ(state.shownRecipe().Ticks, kStillTick);
        EXPECT_EQ(Shown(state).Bytes, still.Bytes) << "tick 254 shows the still picture";
    }
}

// Whatever the screen shows after any mix of ticks on and back, steps,
// stops and restarts, its record makes it again, and a stopped rotation's
// baked map as well, so that what follows goes on alike.
TEST(PictureStateRotation, EveryStateIsMadeAgainByItsRecord)
{
    PictureState state = Generated(33, 21, 20, 2026);
    // A fixed seed of 5, so the 400 random actions repeat the same way in every run.
    std::mt19937 random(5);
    for (int action = 0; action < 400; ++action) {
        // choice runs from 0 to 9. While rotating, 4 in 10 tick on, 4 tick back and 2 stop. While
        // still, 3 step on, 3 step back, 1 shows the still picture and 3 start.
        const unsigned choice = random() % 10;
        std::string what;
        if (state.isRotating()) {
            if (choice < 4) {
                state.advance();
                what = "tick on";
            } else if (choice < 8) {
                state.advanceBackwards();
                what = "tick back";
            } else {
                state.stopAndBake();
                what = "stop";
            }
        } else {
            if (choice < 3) {
                state.step(1);
                what = "step on";
            } else if (choice < 6) {
                state.step(-1);
                what = "step back";
            } else if (choice < 7) {
                state.showStill();
                what = "still";
            } else {
                state.startRotation();
                what = "start";
                continue; // the screen has not changed yet
            }
        }
        // Checked after every action except a start. A state restored from the shown record must
        // give the same pixels byte for byte, and the message names the action and its number.
        const PictureState restored = Restored(state.shownRecipe());
        ASSERT_EQ(Shown(state).Bytes, Shown(restored).Bytes) << "after " << what << ", action " << action;
        const std::int32_t ticks = state.shownRecipe().Ticks;
        // The recorded ticks must stay within 0..kCounterPeriod through any mix of actions.
        ASSERT_TRUE(ticks >= 0 && ticks <= kCounterPeriod) << ticks;
        if (!state.isRotating() && ticks != 0) {
            ASSERT_EQ(state.map().Cells, restored.map().Cells) << "after " << what << ", action " << action;
        }
    }
}

} // namespace
