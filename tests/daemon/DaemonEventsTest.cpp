// What the main thread is told: a death counts even when its notice overtakes the watcher's own
// report of that appearance, and a stop request ends every wait.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DaemonEvents.h"

namespace morrowgate::testing {
namespace {

TEST(DaemonEventsTest, AnAppearanceIsAliveFromItsLinkUntilItsDeathInEitherOrder) {
    struct Case {
        const char* name;
        bool deathFirst;
    };
    for (const Case& c : {Case{"link, then death", false}, Case{"death overtakes link", true}}) {
        SCOPED_TRACE(c.name);
        DaemonEvents events;
        EXPECT_EQ(0u, events.liveAppearance());
        if (c.deathFirst) {
            events.serviceDied(1);
            events.serviceLinked(1);
        } else {
            events.serviceLinked(1);
            EXPECT_TRUE(events.state().alive);
            EXPECT_EQ(1u, events.liveAppearance());
            events.serviceDied(1);
        }
        EXPECT_FALSE(events.state().alive);
        EXPECT_EQ(0u, events.liveAppearance());
        EXPECT_TRUE(events.waitForDeath(1));  // at once: it is over

        events.serviceLinked(2);
        EXPECT_TRUE(events.state().alive);
        EXPECT_EQ(2u, events.liveAppearance());
        // A late notice of an earlier death does not touch the live one.
        events.serviceDied(1);
        EXPECT_EQ(2u, events.liveAppearance());
    }
}

TEST(DaemonEventsTest, EveryEventWakesTheMainThreadAndAStopEndsEveryWait) {
    DaemonEvents events;
    const uint64_t start = events.state().generation;
    std::thread poster([&] { events.serviceLinked(1); });
    const DaemonEvents::State linked = events.waitForChange(start);
    poster.join();
    EXPECT_EQ(1u, linked.linked);
    EXPECT_FALSE(linked.stopping);

    std::thread stopper([&] {
        events.requestStop("first");
        events.requestStop("second");
    });
    EXPECT_FALSE(events.waitForDeath(1));  // returns once stopping, without a death
    stopper.join();
    const DaemonEvents::State stopped = events.state();
    EXPECT_TRUE(stopped.stopping);
    EXPECT_EQ("first", stopped.stopReason);
    EXPECT_TRUE(events.waitForChange(stopped.generation).stopping);  // at once
    EXPECT_TRUE(events.waitForStop(std::chrono::hours(1)));          // at once
}

}  // namespace
}  // namespace morrowgate::testing
