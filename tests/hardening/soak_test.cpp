// A long run of mixed input on the simulated desktop: arrows in the taught reader, arrows with
// modifiers, other keys, clicks, the reader's window moving and another application coming to
// the front, with the main queue drained at random moments (so several arrows can wait for
// their clicks at once, as when a key is held and the main thread is busy).
//
// After every drain, each arrow that was swallowed since the last one has given exactly one
// click, down then up, at the point the window had when the key went down, in key order; and
// nothing else was clicked. The run is long enough for slow leaks and stale state to show under
// the sanitizers. LUMART_SOAK_EVENTS sets the number of events (default 1000000).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "sim_agent.h"

namespace lumart::testing {

namespace {

using sim::Delivery;

const std::string kBothPoints =
    R"({"com.example.reader":{"bundleIdentifier":"com.example.reader","appName":"Okur",)"
    R"("previous":{"x":0.1,"y":0.5},"next":{"x":0.9,"y":0.5}}})";
constexpr ProcessID kOtherPID = 1000;

long soakEvents() {
    if (const char* text = std::getenv("LUMART_SOAK_EVENTS")) {
        const long events = std::strtol(text, nullptr, 10);
        if (events > 0) return events;
    }
    return 1000000;
}

Rect& readerBounds(sim::SimDesktop& desktop) {
    for (auto& window : desktop.windows) {
        if (window.ownerPID == SimAgent::kReaderPID) return *window.bounds;
    }
    ADD_FAILURE() << "the reader's window is gone";
    return *desktop.windows.front().bounds;
}

TEST(SoakTest, EveryArrowGivesExactlyOneClickThroughAMillionMixedEvents) {
    SimAgent agent;
    sim::SimDesktop& desktop = agent.desktop;
    agent.addReader();
    for (int i = 0; i < 9; ++i) {
        const ProcessID pid = kOtherPID + i;
        desktop.addApplication({pid, "com.example.other" + std::to_string(i), "Başka"});
        desktop.addWindow(pid, Rect{40.0 * i, 30, 900, 700});
    }
    desktop.setStoredData(kProfilesKey, kBothPoints);
    // The reader is moved now and then as far as a second display right of the main one: every
    // click stays on a screen.
    desktop.monitors = std::vector<Rect>{Rect{0, 0, 1512, 982}, Rect{1512, 0, 1512, 982}};
    AppDelegate& delegate = agent.launch();
    ASSERT_TRUE(desktop.tapEnabled());
    const ProfileTable table = delegate.store.profiles;
    desktop.clearRecords();
    desktop.resetCounters();

    std::mt19937_64 random(20261218);
    auto chance = [&random](double p) {
        return std::uniform_real_distribution<>(0, 1)(random) < p;
    };
    auto pick = [&random](int below) {
        return static_cast<int>(std::uniform_int_distribution<>(0, below - 1)(random));
    };
    constexpr EventFlags kModifiers[] = {kFlagShift, kFlagControl, kFlagAlternate, kFlagCommand};

    const long events = soakEvents();
    bool readerFront = true;
    std::vector<Point> expected;  // clicks owed by swallowed arrows, in key order
    long arrows = 0;
    long clicks = 0;
    long drains = 0;

    auto drain = [&]() -> bool {
        desktop.drainMainQueue();
        ++drains;
        const auto& posted = desktop.postedEvents();
        if (posted.size() != 2 * expected.size()) {
            ADD_FAILURE() << "drain " << drains << ": " << posted.size() << " events posted for "
                          << expected.size() << " arrows";
            return false;
        }
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& down = posted[2 * i];
            const auto& up = posted[2 * i + 1];
            if (down.type != kEventLeftMouseDown || up.type != kEventLeftMouseUp ||
                !(down.location == expected[i]) || !(up.location == expected[i])) {
                ADD_FAILURE() << "drain " << drains << ": click " << i
                              << " is not a down and up at (" << expected[i].x << ", "
                              << expected[i].y << ")";
                return false;
            }
        }
        clicks += static_cast<long>(expected.size());
        expected.clear();
        desktop.clearRecords();
        return true;
    };

    for (long n = 0; n < events; ++n) {
        const int kind = pick(100);
        Delivery delivery = Delivery::notDelivered;
        Delivery wanted = Delivery::passed;
        if (kind < 40) {
            const bool right = chance(0.5);
            delivery = desktop.injectKeyDown(right ? kKeyRightArrow : kKeyLeftArrow,
                                             chance(0.2) ? kFlagAlphaShift : 0);
            if (readerFront) {
                const Rect frame = readerBounds(desktop);
                expected.push_back(
                    {frame.x + (right ? 0.9 : 0.1) * frame.width, frame.y + 0.5 * frame.height});
                wanted = Delivery::swallowed;
                ++arrows;
            }
        } else if (kind < 50) {
            delivery = desktop.injectKeyDown(chance(0.5) ? kKeyRightArrow : kKeyLeftArrow,
                                             kModifiers[pick(4)]);
        } else if (kind < 80) {
            KeyCode key = pick(128);
            if (key == kKeyLeftArrow || key == kKeyRightArrow) key = 0;
            delivery = desktop.injectKeyDown(key, chance(0.3) ? kModifiers[pick(4)] : 0);
        } else {
            delivery = desktop.injectLeftMouseDown(
                {static_cast<double>(pick(1512)), static_cast<double>(pick(982))});
        }
        if (delivery != wanted) {
            FAIL() << "event " << n << " (kind " << kind << ") was "
                   << (delivery == Delivery::swallowed ? "swallowed" : "passed or lost");
        }

        if (chance(0.2)) {
            if (!drain()) return;
            // Between drains the desktop changes now and then: no arrow is waiting meanwhile.
            if (chance(0.001)) {
                readerBounds(desktop) =
                    Rect{static_cast<double>(pick(600)), static_cast<double>(pick(300)),
                         260.0 + pick(1200), 190.0 + pick(700)};
            }
            // Another application stays in front for about a hundred drains at a time.
            if (chance(readerFront ? 0.001 : 0.01)) {
                readerFront = !readerFront;
                desktop.bringToFront(readerFront ? SimAgent::kReaderPID : kOtherPID + pick(9));
            }
        }
    }
    if (!drain()) return;

    EXPECT_EQ(clicks, arrows);
    EXPECT_GT(arrows, events / 4);  // most arrows met the taught reader
    EXPECT_EQ(desktop.counters.eventPosts, 2 * arrows);
    EXPECT_EQ(desktop.pendingBlocks(), 0u);
    // The pointer's return after the last arrow is still pending: it runs once, and then only
    // the tap's trust check is left.
    EXPECT_EQ(desktop.pendingScheduledItems(), 2u);
    desktop.clearRecords();
    desktop.advance(kPointerReturnSeconds);
    ASSERT_EQ(desktop.postedEvents().size(), 1u);
    EXPECT_EQ(desktop.postedEvents()[0].type, kEventMouseMoved);
    EXPECT_EQ(desktop.pendingScheduledItems(), 1u);
    // Nothing was taught or removed, so nothing was stored and no message was shown.
    EXPECT_EQ(delegate.store.profiles, table);
    EXPECT_EQ(desktop.counters.preferenceWrites, 0);
    EXPECT_FALSE(desktop.panelVisible());
    RecordProperty("events", std::to_string(events));
    RecordProperty("arrows", std::to_string(arrows));
    RecordProperty("drains", std::to_string(drains));
}

}  // namespace

}  // namespace lumart::testing
