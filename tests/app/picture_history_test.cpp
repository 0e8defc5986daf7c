/*
 * GoogleTest unit tests for PictureHistory, a list of picture recipes stepped through with back
 * and forward. Recipes are built with only a seed set, and SeedOf reduces each step's optional
 * result to that seed, so a failed step compares as nullopt. The tests expect a step past either
 * end to return nothing and move nothing. They also expect update to rewrite the current entry, an
 * add after a step back to drop the entries ahead, and the list to keep only the newest kLength
 * pictures.
 */
#include "picture_history.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

fluxel::PictureRecipe Picture(std::uint32_t seed)
{
    fluxel::PictureRecipe picture;
    picture.Seed = seed;
    return picture;
}

std::optional<std::uint32_t> SeedOf(const std::optional<fluxel::PictureRecipe>& picture)
{
    return picture ? std::optional(picture->Seed) : std::nullopt;
}

TEST(PictureHistory, StepsBackAndForwardToTheEnds)
{
    PictureHistory history;
    EXPECT_EQ(SeedOf(history.back()), std::nullopt);
    EXPECT_EQ(SeedOf(history.forward()), std::nullopt);
    for (std::uint32_t seed : {1u, 2u, 3u})
        history.add(Picture(seed));
    EXPECT_FALSE(history.canGoForward());
    EXPECT_EQ(SeedOf(history.back()), 2u);
    EXPECT_EQ(SeedOf(history.back()), 1u);
    EXPECT_FALSE(history.canGoBack());
    EXPECT_EQ(SeedOf(history.back()), std::nullopt);
    EXPECT_EQ(SeedOf(history.forward()), 2u);
    EXPECT_EQ(SeedOf(history.forward()), 3u);
    EXPECT_EQ(SeedOf(history.forward()), std::nullopt);
    EXPECT_EQ(SeedOf(history.back()), 2u); // the failed step moved nothing
}

TEST(PictureHistory, AStepBackShowsThePictureAsItWasLeft)
{
    PictureHistory history;
    history.update(Picture(1)); // the first picture: nothing to update yet
    fluxel::PictureRecipe left = Picture(1);
    left.Bakes = {17, 300};
    left.Ticks = 42;
    left.PaletteName = "topo";
    history.update(left);
    history.add(Picture(2));
    const std::optional<fluxel::PictureRecipe> back = history.back();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Bakes, left.Bakes);
    EXPECT_EQ(back->Ticks, 42);
    EXPECT_EQ(back->PaletteName, "topo");
    EXPECT_EQ(history.size(), 2u);
}

TEST(PictureHistory, ANewPictureAfterAStepBackDropsTheOnesThatFollowed)
{
    PictureHistory history;
    for (std::uint32_t seed : {1u, 2u, 3u, 4u})
        history.add(Picture(seed));
    // Two steps back from 4 land on 2. Adding 5 then drops 3 and 4, leaving 1, 2 and 5.
    history.back();
    history.back();
    history.add(Picture(5));
    EXPECT_EQ(history.size(), 3u);
    EXPECT_FALSE(history.canGoForward());
    EXPECT_EQ(SeedOf(history.back()), 2u);
    EXPECT_EQ(SeedOf(history.forward()), 5u);
}

TEST(PictureHistory, KeepsTheLastHundred)
{
    PictureHistory history;
    for (std::uint32_t seed = 1; seed <= 150; ++seed)
        history.add(Picture(seed));
    EXPECT_EQ(history.size(), PictureHistory::kLength);
    std::optional<std::uint32_t> oldest;
    // kLength − 1 steps back from the newest reach the oldest entry kept. With 150 added and a
    // hundred kept, that is seed 150 − 100 + 1 = 51.
    for (std::size_t step = 1; step < PictureHistory::kLength; ++step)
        oldest = SeedOf(history.back());
    EXPECT_EQ(oldest, 51u);
    EXPECT_EQ(SeedOf(history.back()), std::nullopt);
}

} // namespace
