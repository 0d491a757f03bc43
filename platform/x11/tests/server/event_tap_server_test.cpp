// The key grab against a real X server: what the callback is given, and what the focused window
// receives when the callback passes or swallows the arrow. Keys are pressed through XTest, as
// the keyboard would. Skipped where Xvfb or openbox is not installed.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
// Before Xlib, whose macros (None, Bool...) would clash with its names.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/x11/event_pump.h"
#include "platform/x11/event_tap.h"
#include "platform/x11/tests/server/test_desktop.h"
#include "platform/x11/x11_display.h"

namespace lumart::x11 {
namespace {

using namespace std::chrono_literals;
using testing::SuiteDesktop;
using testing::waitFor;

// What the callback saw, and what it answers.
struct Seen {
    std::vector<Event> events;
    bool swallow = false;
};

Event* remember(EventTapProxy*, EventType, Event* event, void* userInfo) {
    auto* seen = static_cast<Seen*>(userInfo);
    seen->events.push_back(*event);
    return seen->swallow ? nullptr : event;
}

class EventTapServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "lumart_x11_server_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        suite_.start();
    }
    static void TearDownTestSuite() { suite_.stop(); }
    void SetUp() override {
        if (!suite_.desktop && suite_.missingPrograms) GTEST_SKIP() << suite_.reason;
        ASSERT_TRUE(suite_.desktop) << suite_.reason;
        std::string reason;
        display_ = X11Display::open(suite_.desktop->name.c_str(), reason);
        ASSERT_TRUE(display_) << reason;
        pump_ = std::make_unique<EventPump>();

        // The window that has the focus, listening to its keys.
        Display* d = suite_.client->get();
        probe_ = suite_.client->make({"Probe", 100, 100, 400, 300, {}, {}, {}});
        XSelectInput(d, probe_,
                     KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                         FocusChangeMask);
        ASSERT_TRUE(waitFor([&] {
            XWindowAttributes attributes{};
            XGetWindowAttributes(d, probe_, &attributes);
            return attributes.map_state == IsViewable;
        }));
        XSetInputFocus(d, probe_, RevertToParent, CurrentTime);
        XSync(d, False);
        drainProbe();
    }
    void TearDown() override {
        if (!suite_.client) return;
        Display* d = suite_.client->get();
        for (KeySym key : {XK_Right, XK_Left, XK_Shift_L, XK_Caps_Lock}) {
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), False, CurrentTime);
        }
        if (probe_) suite_.client->destroy(probe_);
    }

    std::unique_ptr<X11EventTap> makeTap(Seen& seen, EventMask mask = eventMaskBit(kEventKeyDown)) {
        taps_.push_back(&seen);
        auto tap = std::make_unique<X11EventTap>(*display_, *pump_, mask, &remember, &seen);
        if (!tap->start()) return nullptr;
        tap->attachToMainLoop();
        display_->addEventHandler([t = tap.get()](XEvent& event) { return t->handleEvent(event); });
        return tap;
    }
    // Presses and releases the key (with Shift held when asked) through XTest. The release waits
    // until the press has been decided: given to a tap's callback (which answers at once) or
    // delivered to the window.
    void type(KeySym key, bool shift = false) {
        Display* d = suite_.client->get();
        const KeyCode code = XKeysymToKeycode(d, key);
        const KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
        const auto calls = [&] {
            std::size_t count = 0;
            for (const Seen* seen : taps_)
                count += seen->events.size();
            return count;
        };
        const std::size_t callsBefore = calls();
        const std::size_t receivedBefore = received_.size();
        if (shift) XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XSync(d, False);
        EXPECT_TRUE(waitFor(
            [&] {
                display_->processPendingEvents();
                readProbe();
                return calls() > callsBefore ||
                       std::any_of(received_.begin() + static_cast<long>(receivedBefore),
                                   received_.end(), [&](const Received& r) {
                                       return r.type == KeyPress && r.detail == code;
                                   });
            },
            kGenerous))
            << "the press was neither seen by a tap nor delivered";
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        if (shift) XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
        XSync(d, False);
        display_->processPendingEvents();
    }
    // The probe window's events for `key` since the last call: "press" and "release". A marker
    // key typed now is the end: the server delivers the window's events in order, and holds
    // every key typed after a grabbed one until the grab's owner has decided about it.
    std::vector<std::string> probeKeys(KeySym key) {
        Display* d = suite_.client->get();
        const KeyCode code = XKeysymToKeycode(d, key);
        const KeyCode marker = XKeysymToKeycode(d, XK_a);
        XTestFakeKeyEvent(d, marker, True, CurrentTime);
        XTestFakeKeyEvent(d, marker, False, CurrentTime);
        XSync(d, False);
        const auto markerAt = [&] {
            return std::find_if(received_.begin(), received_.end(), [&](const Received& r) {
                return r.type == KeyRelease && r.detail == marker;
            });
        };
        EXPECT_TRUE(waitFor(
            [&] {
                display_->processPendingEvents();
                readProbe();
                return markerAt() != received_.end();
            },
            kGenerous))
            << "the marker key never reached the window";
        std::vector<std::string> seen;
        const auto end = markerAt();
        for (auto r = received_.begin(); r != end; ++r) {
            if ((r->type == KeyPress || r->type == KeyRelease) && r->detail == code) {
                seen.push_back(r->type == KeyPress ? "press" : "release");
            }
        }
        received_.erase(received_.begin(), end == received_.end() ? end : end + 1);
        return seen;
    }
    void drainProbe() { probeKeys(XK_VoidSymbol); }
    // The root position of a point of the probe window, wherever the window manager put it.
    Point inProbe(int x, int y) {
        const auto [left, top] = suite_.client->rootPosition(probe_);
        return {static_cast<double>(left + x), static_cast<double>(top + y)};
    }
    // A left click at a root point through XTest; gives the mouse-downs the tap was given for
    // it, once the window has the click and at least `expected` of them have come.
    std::vector<Event> click(Seen& seen, Point at, std::size_t expected) {
        Display* d = suite_.client->get();
        seen.events.clear();
        received_.clear();
        XTestFakeMotionEvent(d, -1, static_cast<int>(at.x), static_cast<int>(at.y), CurrentTime);
        XTestFakeButtonEvent(d, Button1, True, CurrentTime);
        XTestFakeButtonEvent(d, Button1, False, CurrentTime);
        XSync(d, False);
        // The mouse-downs expected are waited for. For one that must not come, the window having
        // the click is the marker: the server hands a press to a recording before it delivers
        // it to the window.
        EXPECT_TRUE(waitFor(
            [&] {
                pump_->drainAll();
                readProbe();
                return seen.events.size() >= expected &&
                       std::any_of(received_.begin(), received_.end(),
                                   [](const Received& r) { return r.type == ButtonRelease; });
            },
            kGenerous))
            << "the click or its mouse-down never arrived";
        pump_->drainAll();
        return seen.events;
    }

    // What the probe window received: key presses and releases (keycode), button releases.
    struct Received {
        int type;
        unsigned detail;
    };
    void readProbe() {
        Display* d = suite_.client->get();
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.xany.window != probe_) continue;
            if (event.type == KeyPress || event.type == KeyRelease) {
                received_.push_back({event.type, event.xkey.keycode});
            } else if (event.type == ButtonPress || event.type == ButtonRelease) {
                received_.push_back({event.type, event.xbutton.button});
            }
        }
    }

    // Long enough for a loaded two-core machine under the sanitizers; only a failure waits it
    // out.
    static constexpr std::chrono::milliseconds kGenerous{20000};
    static SuiteDesktop suite_;
    std::unique_ptr<X11Display> display_;
    std::unique_ptr<EventPump> pump_;
    Window probe_ = 0;
    std::vector<Received> received_;
    std::vector<Seen*> taps_;
};

SuiteDesktop EventTapServerTest::suite_;

TEST_F(EventTapServerTest, APassedArrowReachesTheFocusedWindowAsIfThereWereNoGrab) {
    Seen seen;
    auto tap = makeTap(seen);
    ASSERT_TRUE(tap);
    type(XK_Right);
    ASSERT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(seen.events[0].type, kEventKeyDown);
    EXPECT_EQ(seen.events[0].keyCode, kKeyRightArrow);
    EXPECT_EQ(seen.events[0].flags, 0u);
    EXPECT_EQ(probeKeys(XK_Right), (std::vector<std::string>{"press", "release"}));
}

TEST_F(EventTapServerTest, ASwallowedArrowLeavesOnlyItsReleaseToTheWindow) {
    Seen seen;
    seen.swallow = true;
    auto tap = makeTap(seen);
    ASSERT_TRUE(tap);
    type(XK_Left);
    ASSERT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(seen.events[0].keyCode, kKeyLeftArrow);
    EXPECT_EQ(probeKeys(XK_Left), (std::vector<std::string>{"release"}));
    // The keyboard was let go: the next key is typed as ever.
    seen.swallow = false;
    type(XK_Right);
    EXPECT_EQ(probeKeys(XK_Right), (std::vector<std::string>{"press", "release"}));
}

TEST_F(EventTapServerTest, ArrowsWithShiftAreNeverSeenAndCapsLockIsAFlag) {
    Seen seen;
    seen.swallow = true;
    auto tap = makeTap(seen);
    ASSERT_TRUE(tap);
    type(XK_Right, true);
    EXPECT_TRUE(seen.events.empty());
    EXPECT_EQ(probeKeys(XK_Right), (std::vector<std::string>{"press", "release"}));

    type(XK_Caps_Lock);  // on
    type(XK_Right);
    type(XK_Caps_Lock);  // off again
    ASSERT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(seen.events[0].flags, kFlagAlphaShift);
}

TEST_F(EventTapServerTest, AKeyHeldByAnotherClientMeansNoTapAndLeavesNoGrabBehind) {
    // Another client grabs unmodified Left, as a window manager's binding would.
    Display* other = XOpenDisplay(suite_.desktop->name.c_str());
    ASSERT_TRUE(other);
    XGrabKey(other, XKeysymToKeycode(other, XK_Left), 0, DefaultRootWindow(other), False,
             GrabModeAsync, GrabModeAsync);
    XSync(other, False);
    Seen seen;
    EXPECT_EQ(makeTap(seen), nullptr);
    XCloseDisplay(other);

    // Right was never left grabbed: it reaches the window untouched.
    type(XK_Right);
    EXPECT_TRUE(seen.events.empty());
    EXPECT_EQ(probeKeys(XK_Right), (std::vector<std::string>{"press", "release"}));
    // With the keys free, a tap can be made.
    const auto tap = makeTap(seen);
    EXPECT_NE(tap, nullptr);
}

TEST_F(EventTapServerTest, ADisabledTapLetsGoOfTheKeys) {
    Seen seen;
    seen.swallow = true;
    auto tap = makeTap(seen);
    ASSERT_TRUE(tap);
    tap->setEnabled(false);
    EXPECT_FALSE(tap->isEnabled());
    type(XK_Right);
    EXPECT_TRUE(seen.events.empty());
    EXPECT_EQ(probeKeys(XK_Right), (std::vector<std::string>{"press", "release"}));
    tap->setEnabled(true);
    EXPECT_TRUE(tap->isEnabled());
    type(XK_Right);
    EXPECT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(probeKeys(XK_Right), (std::vector<std::string>{"release"}));
}

// Switched on again while another client has taken one of the keys, the tap cannot grab them
// and says it is not enabled, so the core makes a new one instead of trusting this one.
TEST_F(EventTapServerTest, ATapThatCannotGrabTheKeysAgainSaysItIsNotEnabled) {
    Seen seen;
    auto tap = makeTap(seen);
    ASSERT_TRUE(tap);
    tap->setEnabled(false);
    Display* other = XOpenDisplay(suite_.desktop->name.c_str());
    ASSERT_TRUE(other);
    XGrabKey(other, XKeysymToKeycode(other, XK_Left), 0, DefaultRootWindow(other), False,
             GrabModeAsync, GrabModeAsync);
    XSync(other, False);
    tap->setEnabled(true);
    EXPECT_FALSE(tap->isEnabled());
    XCloseDisplay(other);

    type(XK_Right);
    EXPECT_TRUE(seen.events.empty());
    EXPECT_EQ(probeKeys(XK_Right), (std::vector<std::string>{"press", "release"}));
}

// Watching the button presses slows every click of the desktop, so the tap sees them only while
// it is told they are needed and it is enabled; from the moment it is told, the next click is
// seen, where the server put it.
TEST_F(EventTapServerTest, MouseDownsAreSeenOnlyWhileNeededAndEnabled) {
    Seen seen;
    auto tap = makeTap(seen, eventMaskBit(kEventKeyDown) | eventMaskBit(kEventLeftMouseDown));
    ASSERT_TRUE(tap);
    EXPECT_TRUE(click(seen, inProbe(100, 110), 0).empty()) << "not needed yet";

    tap->setMouseDownsNeeded(true);
    const Point at = inProbe(130, 140);
    const auto seenClicks = click(seen, at, 1);
    ASSERT_EQ(seenClicks.size(), 1u);
    EXPECT_EQ(seenClicks[0].type, kEventLeftMouseDown);
    EXPECT_EQ(seenClicks[0].location, at);

    tap->setEnabled(false);
    EXPECT_TRUE(click(seen, inProbe(100, 110), 0).empty()) << "disabled";
    tap->setEnabled(true);
    EXPECT_EQ(click(seen, inProbe(150, 160), 1).size(), 1u) << "enabled again, still needed";

    tap->setMouseDownsNeeded(false);
    EXPECT_TRUE(click(seen, inProbe(100, 110), 0).empty()) << "no longer needed";
    tap->setMouseDownsNeeded(true);
    EXPECT_EQ(click(seen, inProbe(170, 180), 1).size(), 1u) << "needed again";
}

}  // namespace
}  // namespace lumart::x11
