// The key grab against a real X server: what the callback is given, and what the focused window
// receives when the callback passes or swallows the arrow. Keys are pressed through XTest, as
// the keyboard would. Skipped where Xvfb or openbox is not installed.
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
        XSelectInput(d, probe_, KeyPressMask | KeyReleaseMask | FocusChangeMask);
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
        auto tap = std::make_unique<X11EventTap>(*display_, *pump_, mask, &remember, &seen);
        if (!tap->start()) return nullptr;
        tap->attachToMainLoop();
        display_->addEventHandler([t = tap.get()](XEvent& event) { return t->handleEvent(event); });
        return tap;
    }
    // Presses and releases the key (with Shift held when asked) through XTest, letting the tap
    // decide on the press in between.
    void type(KeySym key, bool shift = false) {
        Display* d = suite_.client->get();
        const KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
        if (shift) XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), True, CurrentTime);
        XSync(d, False);
        for (int i = 0; i < 20; ++i) {
            display_->processPendingEvents();
            std::this_thread::sleep_for(5ms);
        }
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), False, CurrentTime);
        if (shift) XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
        XSync(d, False);
        display_->processPendingEvents();
    }
    // The probe window's key events for `key` since the last call: "press" and "release".
    std::vector<std::string> probeKeys(KeySym key) {
        std::vector<std::string> seen;
        Display* d = suite_.client->get();
        const KeyCode code = XKeysymToKeycode(d, key);
        const auto deadline = std::chrono::steady_clock::now() + 300ms;
        while (std::chrono::steady_clock::now() < deadline) {
            while (XPending(d) > 0) {
                XEvent event;
                XNextEvent(d, &event);
                if ((event.type == KeyPress || event.type == KeyRelease) &&
                    event.xkey.window == probe_ && event.xkey.keycode == code) {
                    seen.push_back(event.type == KeyPress ? "press" : "release");
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        return seen;
    }
    void drainProbe() { probeKeys(XK_VoidSymbol); }
    // A left click at (x, y) through XTest; gives the mouse-downs the tap was given for it.
    std::vector<Event> click(Seen& seen, int x, int y) {
        Display* d = suite_.client->get();
        seen.events.clear();
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(d, Button1, True, CurrentTime);
        XTestFakeButtonEvent(d, Button1, False, CurrentTime);
        XSync(d, False);
        const auto deadline = std::chrono::steady_clock::now() + 300ms;
        while (std::chrono::steady_clock::now() < deadline) {
            pump_->drainAll();
            std::this_thread::sleep_for(5ms);
        }
        return seen.events;
    }

    static SuiteDesktop suite_;
    std::unique_ptr<X11Display> display_;
    std::unique_ptr<EventPump> pump_;
    Window probe_ = 0;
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
    type(XK_Right);
    EXPECT_TRUE(seen.events.empty());
    EXPECT_EQ(probeKeys(XK_Right), (std::vector<std::string>{"press", "release"}));
    tap->setEnabled(true);
    type(XK_Right);
    EXPECT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(probeKeys(XK_Right), (std::vector<std::string>{"release"}));
}

// Watching the button presses slows every click of the desktop, so the tap sees them only while
// it is told they are needed and it is enabled; from the moment it is told, the next click is
// seen, where the server put it.
TEST_F(EventTapServerTest, MouseDownsAreSeenOnlyWhileNeededAndEnabled) {
    Seen seen;
    auto tap = makeTap(seen, eventMaskBit(kEventKeyDown) | eventMaskBit(kEventLeftMouseDown));
    ASSERT_TRUE(tap);
    EXPECT_TRUE(click(seen, 200, 210).empty()) << "not needed yet";

    tap->setMouseDownsNeeded(true);
    const auto seenClicks = click(seen, 230, 240);
    ASSERT_EQ(seenClicks.size(), 1u);
    EXPECT_EQ(seenClicks[0].type, kEventLeftMouseDown);
    EXPECT_EQ(seenClicks[0].location, (Point{230, 240}));

    tap->setEnabled(false);
    EXPECT_TRUE(click(seen, 200, 210).empty()) << "disabled";
    tap->setEnabled(true);
    EXPECT_EQ(click(seen, 250, 260).size(), 1u) << "enabled again, still needed";

    tap->setMouseDownsNeeded(false);
    EXPECT_TRUE(click(seen, 200, 210).empty()) << "no longer needed";
    tap->setMouseDownsNeeded(true);
    EXPECT_EQ(click(seen, 270, 280).size(), 1u) << "needed again";
}

}  // namespace
}  // namespace lumart::x11
