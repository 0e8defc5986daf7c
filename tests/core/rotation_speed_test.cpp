/*
 * Checks the rotation speed steps. FasterSpeed and SlowerSpeed move along kRotationSpeeds and stop
 * at each end. Every step's tick is a whole number of milliseconds, since TickMilliseconds(speed)
 * times speed must come to exactly 1000.
 */
#include "rotation_speed.h"

#include <gtest/gtest.h>

namespace fluxel {
namespace {

TEST(RotationSpeed, StepsUpAndDownBetweenOneAndTwoHundred)
{
    const struct {
        int speed, faster, slower;
    } cases[] = {
        {1, 2, 1}, {2, 5, 1}, {25, 50, 20}, {50, 100, 25}, {100, 200, 50}, {200, 200, 100},
        {3, 5, 2}, // off the steps: to the next step either way
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FasterSpeed(c.speed), c.faster) << c.speed;
        EXPECT_EQ(SlowerSpeed(c.speed), c.slower) << c.speed;
    }
}

TEST(RotationSpeed, EverySpeedIsAWholeNumberOfMillisecondsATick)
{
    EXPECT_EQ(TickMilliseconds(kDefaultRotationSpeed), 20);
    for (int speed : kRotationSpeeds)
        EXPECT_EQ(TickMilliseconds(speed) * speed, 1000) << speed;
    int steps = 0;
    // Climbing from the slowest step to the fastest must take exactly one FasterSpeed call per gap
    // between steps.
    for (int speed = kRotationSpeeds.front(); speed != kRotationSpeeds.back(); speed = FasterSpeed(speed))
        ++steps;
    EXPECT_EQ(steps, int(kRotationSpeeds.size()) - 1) << "every step is reached on the way up";
}

} // namespace
} // namespace fluxel
