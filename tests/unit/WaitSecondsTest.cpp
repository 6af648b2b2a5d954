// SPDX-License-Identifier: GPL-2.0-or-later
// WaitSeconds on virtual time: more than n and at most n + 1 seconds, asleep between the clock's
// steps, and a clock set back or forward.
#include <gtest/gtest.h>

#include "platform/Services.h"
#include "platform/posix/HostServices.h"
#include "tests/support/VirtualClock.h"
#include "updatetool/link/WaitSeconds.h"

namespace {

class WaitSecondsTest : public ::testing::Test {
protected:
    void SetUp() override { platform::install({.clock = &clock}); }
    void TearDown() override { platform::installHostServices(); }
    // Every reading moves virtual time by 1 ms: a wait that polled would still end, and be seen.
    testing_support::VirtualClock clock;
};

}  // namespace

TEST_F(WaitSecondsTest, LastsMoreThanNAndAtMostNPlusOneSecondsAsleepBetweenTheSteps) {
    for (uint32_t n : {0u, 1u, 2u, 4u, 5u}) {
        // Start at several phases within a second: just after a step, mid-second, just before.
        for (uint64_t phase : {1u, 500u, 997u}) {
            SCOPED_TRACE(testing::Message() << "n=" << n << " phase=" << phase);
            clock.advanceMs((1000 - clock.nowMs() % 1000) % 1000 + phase);
            const uint64_t before = clock.nowMs();
            const uint64_t readingsBefore = clock.readings();
            WaitSeconds(n);
            const uint64_t lasted = clock.nowMs() - before;
            EXPECT_GT(lasted, n * 1000u);
            EXPECT_LE(lasted, (n + 1) * 1000u + 1);
            // It ends at a whole-second step: the reading that sees the step takes its 1 ms.
            EXPECT_LE(clock.nowMs() % 1000, 1u);
            // One reading to start, one before the first sleep and one at each step: no polling.
            EXPECT_LE(clock.readings() - readingsBefore, n + 3);
        }
    }
}

TEST_F(WaitSecondsTest, AClockSetBackOrForwardEndsTheWaitAtTheNextStep) {
    struct Row {
        const char* legend;
        int64_t shiftSeconds;
    };
    const Row rows[] = {
        {"set back an hour: the elapsed seconds wrap to a huge value", -3600},
        {"set forward an hour: more than 60 s have elapsed", 3600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        clock.advanceMs(1000 - clock.nowMs() % 1000);
        const uint64_t start = clock.nowMs();
        clock.scheduleCalendarShift(start + 1500, row.shiftSeconds);
        WaitSeconds(60);
        // Seen at the first step after the change, not 60 s later.
        EXPECT_LE(clock.nowMs() - start, 2001u);
    }
}

TEST_F(WaitSecondsTest, ElapsedSecondsWrapAsUnsigned32Bit) {
    testing_support::VirtualClock nearWrap(0xFFFFFFFFu);
    platform::install({.clock = &nearWrap});
    const uint32_t start = SecondsClock();
    nearWrap.advanceMs(2000);
    EXPECT_EQ(SecondsElapsedSince(start), 2u);
}
