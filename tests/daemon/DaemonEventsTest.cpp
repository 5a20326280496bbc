// What the main thread is told: deaths count by appearance, so a notice that comes late or twice
// never touches a later appearance, services are kept apart, and a stop ends every wait.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DaemonEvents.h"

namespace morrowgate::testing {
namespace {

using Clock = DaemonEvents::Clock;

TEST(DaemonEventsTest, DeathsCountByAppearanceWhateverOrderTheyComeIn) {
    struct Case {
        const char* name;
        std::vector<uint64_t> deaths;  // the appearances whose notices come, in this order
        uint64_t diedUpTo;
    };
    // diedUpTo holds the highest appearance reported dead, neither the latest notice nor a count:
    // {2, 1} stays at 2 when the notice for 1 comes late, and {2, 2} stays at 2 as well.
    const Case cases[] = {
            {"one death", {1}, 1},
            {"in order", {1, 2}, 2},
            {"a stale notice after a later death", {2, 1}, 2},
            {"the same notice twice", {2, 2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DaemonEvents events(2);
        for (const uint64_t appearance : c.deaths) events.serviceDied(1, appearance);
        const DaemonEvents::State state = events.state();
        EXPECT_EQ(c.diedUpTo, state.services[1].diedUpTo);
        EXPECT_EQ(0u, state.services[0].diedUpTo);  // the other service is untouched
        // The generation starts at 0 and moves by one for each notice, even one that leaves
        // diedUpTo as it was: {2, 2} gives 2.
        EXPECT_EQ(c.deaths.size(), state.generation);
    }
}

TEST(DaemonEventsTest, RegistrationNoticesAreCountedPerService) {
    DaemonEvents events(2);
    // Unequal counts, one against two, so that a notice booked to the wrong service shows.
    events.serviceRegistered(0);
    events.serviceRegistered(1);
    events.serviceRegistered(1);
    const DaemonEvents::State state = events.state();
    EXPECT_EQ(1u, state.services[0].registrations);
    EXPECT_EQ(2u, state.services[1].registrations);
    EXPECT_FALSE(state.stopping);
}

TEST(DaemonEventsTest, EveryEventWakesTheMainThreadAndAStopEndsEveryWait) {
    DaemonEvents events(1);
    // Taken before the poster starts: if its notice comes before the wait begins, the generation
    // already differs and the wait returns at once. Read later, it could include the notice, and a
    // wait without a time limit would hang.
    const uint64_t start = events.state().generation;
    std::thread poster([&] { events.serviceRegistered(0); });
    const DaemonEvents::State registered = events.waitForChange(start, Clock::time_point::max());
    poster.join();
    EXPECT_EQ(1u, registered.services[0].registrations);

    // A wait with nothing new returns at its time.
    const DaemonEvents::State unchanged = events.waitForChange(registered.generation, Clock::now());
    EXPECT_EQ(registered.generation, unchanged.generation);

    // The wait below may return after the first request or after both, so the reason is checked on
    // a fresh state once the thread is joined; by then the second request has been made and must
    // not have replaced the first.
    std::thread stopper([&] {
        events.requestStop("first");
        events.requestStop("second");
    });
    const DaemonEvents::State stopped =
            events.waitForChange(unchanged.generation, Clock::time_point::max());
    stopper.join();
    EXPECT_TRUE(stopped.stopping);
    EXPECT_TRUE(events.stopping());
    EXPECT_EQ("first", events.state().stopReason);
    // At once, however far its time lies.
    EXPECT_TRUE(events.waitForChange(events.state().generation, Clock::time_point::max()).stopping);
}

TEST(DaemonEventsTest, ServiceManagerDeathIsAStopOfItsOwnUnlessOneWasRequestedFirst) {
    struct Case {
        const char* name;
        bool requestedFirst;
        std::string reason;
        bool serviceManagerDied;
    };
    const Case cases[] = {
            {"the death alone", false, "the service manager died", true},
            {"after a stop request", true, "SIGTERM received", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DaemonEvents events(1);
        if (c.requestedFirst) events.requestStop("SIGTERM received");
        events.serviceManagerDied();
        events.requestStop("later");
        const DaemonEvents::State state = events.state();
        EXPECT_TRUE(state.stopping);
        EXPECT_EQ(c.reason, state.stopReason);
        // The flag tells whether the death caused the stop, not whether it happened: in the second
        // case the service manager dies too, but the earlier request keeps both the reason and a
        // false flag.
        EXPECT_EQ(c.serviceManagerDied, state.serviceManagerDied);
    }
}

}  // namespace
}  // namespace morrowgate::testing
