// The countdown text of the collection cycle.
#include "collector/link/coleta.h"

#include <gtest/gtest.h>

using namespace kolvane;

TEST(TempoRestante, ticksBecomeWholeSecondsAsHoursMinutesAndSeconds) {
    // The second argument, 20, is the ticks in a second: 1199 / 20 is cut to 59, and 20 * 86399 is
    // the day's last second.
    struct Caso {
        int ticks;
        const char* texto;
    } casos[] = {{0, "00:00:00"},    {19, "00:00:00"},    {1199, "00:00:59"},      {1200, "00:01:00"},
                 {6000, "00:05:00"}, {72000, "01:00:00"}, {20 * 86399, "23:59:59"}};
    for (const Caso& k : casos)
        EXPECT_EQ(TempoRestante(k.ticks, 20), QString::fromLatin1(k.texto)) << k.ticks;
}
