#include "pointer_travel.h"

#include <gtest/gtest.h>

namespace fluxel {
namespace {

// Only a move of more than the slack from where the pointer entered counts;
// before it enters, and after it leaves, nothing does.
TEST(PointerTravel, CountsOnlyMovesBeyondTheSlackFromWhereItEntered)
{
    PointerTravel travel;
    EXPECT_FALSE(travel.movedFar(500, 500));
    travel.entered(100, 100);
    EXPECT_FALSE(travel.movedFar(100, 100));
    EXPECT_FALSE(travel.movedFar(100 + PointerTravel::kSlack, 100));
    EXPECT_FALSE(travel.movedFar(105, 94));
    EXPECT_TRUE(travel.movedFar(106, 93));
    EXPECT_TRUE(travel.movedFar(100, 100 - PointerTravel::kSlack - 0.5));
    travel.left();
    EXPECT_FALSE(travel.movedFar(300, 300));
    // On another output's surface, from where it entered that one.
    travel.entered(300, 300);
    EXPECT_FALSE(travel.movedFar(304, 304));
}

} // namespace
} // namespace fluxel
