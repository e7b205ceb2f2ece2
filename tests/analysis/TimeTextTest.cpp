// Times and lengths as notes, reports and messages print them.
#include "analysis/TimeText.h"

#include <gtest/gtest.h>

TEST(TimeText, TenthsDurationsAndPositions)
{
    struct Case
    {
        double seconds;
        const char* tenths;
        const char* duration;
    };
    // 599.96 rounds to 600.0 and carries into 10:00.0. 0.04 rounds down to 0.0, and minus one
    // second clamps to zero. From 3600 s on, both forms show hours.
    for (const auto& c : { Case { 0.0, "0:00.0", "0:00:00.0" }, Case { 0.04, "0:00.0", "0:00:00.0" },
                           Case { 69.26, "1:09.3", "0:01:09.3" }, Case { 203.0, "3:23.0", "0:03:23.0" },
                           Case { 599.96, "10:00.0", "0:10:00.0" }, Case { 3723.44, "1:02:03.4", "1:02:03.4" },
                           Case { -1.0, "0:00.0", "0:00:00.0" } })
    {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(TimeText::tenths(c.seconds), c.tenths);
        EXPECT_EQ(TimeText::duration(c.seconds), c.duration);
    }

    // Where a sample starts, to the millisecond below it.
    EXPECT_EQ(TimeText::position(0, 44100.0), "0:00.000");
    // 62 s plus 15214/44100 s (0.34498 s) gives 1:02.344. The milliseconds are cut, not rounded up
    // to .345.
    EXPECT_EQ(TimeText::position(44100 * 62 + 15214, 44100.0), "1:02.344");
    EXPECT_EQ(TimeText::position((juce::int64) 48000 * 3723, 48000.0), "1:02:03.000");
}
