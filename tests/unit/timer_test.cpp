/*
 * Checks SdlTimer's starting values and two updates: last begins at 0, so the first delta equals
 * last itself.
 */
#include <gtest/gtest.h>

#include "system/timer.h"

TEST(SdlTimer, FirstUpdateMeasuresFromTheOriginAndSecondTheIntervalBetween) {
    SdlTimer timer;
    EXPECT_GT(timer.frequency, 0.0);
    EXPECT_EQ(timer.delta, 1.0);
    EXPECT_EQ(timer.last, 0.0);

    timer.update();
    const double first = timer.last;
    EXPECT_EQ(timer.delta, first);

    timer.update();
    EXPECT_EQ(timer.delta, timer.last - first);
    EXPECT_GE(timer.delta, 0.0);
}
