// The key grab against a real X server: what the core's handler is given, and what the focused
// window receives when the handler's decision passes the arrow or clicks instead. Keys are pressed
// through XTest, as the keyboard would. Skipped where Xvfb or openbox is not installed.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <poll.h>
// Before Xlib, whose macros (None, Bool...) would clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/x11/core_lock.h"
#include "platform/x11/event_pump.h"
#include "platform/x11/event_tap.h"
#include "platform/x11/tests/server/test_desktop.h"
#include "platform/x11/x11_display.h"

namespace lumart::x11 {
namespace {

using namespace std::chrono_literals;
using testing::SuiteDesktop;
using testing::waitFor;

// What the handler saw, on which threads, and what it answers: with `swallow`, each arrow is
// turned into a click at `clickAt` (a point of the focused window, so that the click moves no
// focus), else passed.
struct Seen final : InputHandler {
    std::vector<InputEvent> events;
    std::vector<std::thread::id> threads;
    bool swallow = false;
    std::optional<Point> clickAt;

    Decision handleEvent(const InputEvent& event) override {
        events.push_back(event);
        threads.push_back(std::this_thread::get_id());
        if (swallow && clickAt && std::holds_alternative<ArrowKeyDown>(event)) {
            return Decision::clickAt(*clickAt);
        }
        return Decision::pass();
    }
    const ArrowKeyDown& key(std::size_t i) const { return std::get<ArrowKeyDown>(events.at(i)); }
};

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
        input_ = std::make_unique<X11Input>(*display_, *pump_);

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
        for (Window window : made_)
            suite_.client->destroy(window);
        if (probe_) suite_.client->destroy(probe_);
    }
    Window make(const testing::Client::Spec& spec) {
        const Window window = suite_.client->make(spec);
        made_.push_back(window);
        return window;
    }

    // The tests answer from their own loop, not from an idle main thread: a generous bound. A
    // swallowed arrow clicks in the probe unless the test says where.
    std::unique_ptr<ArrowWatch> makeWatch(Seen& seen, std::chrono::milliseconds bound = kGenerous,
                                          CoreLock* coreLock = nullptr) {
        taps_.push_back(&seen);
        if (!seen.clickAt) seen.clickAt = inProbe(200, 150);
        input_->setAnswerBound(bound);
        if (coreLock) input_->decideKeysUnder(*coreLock, [this] { ++writesAnswered_; });
        input_->setTell([this](const std::string& line) {
            std::lock_guard lock(toldMutex_);
            told_.push_back(line);
        });
        return input_->watchArrows(seen);
    }
    // Presses and releases the key (with Shift held when asked) through XTest, on XTest's own
    // device or on `typingOn_`. The release waits until the press has been decided: given to a
    // watch's handler (which answers at once) or delivered to the window.
    void type(KeySym key, bool shift = false) {
        Display* d = suite_.client->get();
        const KeyCode code = XKeysymToKeycode(d, key);
        const KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
        const auto fake = [&](KeyCode which, bool down) {
            if (typingOn_) {
                XTestFakeDeviceKeyEvent(d, typingOn_, which, down, nullptr, 0, CurrentTime);
            } else {
                XTestFakeKeyEvent(d, which, down, CurrentTime);
            }
        };
        const auto calls = [&] {
            std::size_t count = 0;
            for (const Seen* seen : taps_)
                count += seen->events.size();
            return count;
        };
        const std::size_t callsBefore = calls();
        const std::size_t receivedBefore = received_.size();
        if (shift) fake(shiftCode, true);
        fake(code, true);
        XSync(d, False);
        EXPECT_TRUE(waitFor(
            [&] {
                catchUp();
                return calls() > callsBefore ||
                       std::any_of(received_.begin() + static_cast<long>(receivedBefore),
                                   received_.end(), [&](const Received& r) {
                                       return r.type == KeyPress && r.detail == code;
                                   });
            },
            kGenerous))
            << "the press was neither seen by a tap nor delivered";
        fake(code, false);
        if (shift) fake(shiftCode, false);
        XSync(d, False);
        display_->processPendingEvents();
    }
    // The X server's own keyboard, not XTest's device: a real keyboard's slave device, typed on
    // through XTest's device events. Null when the server has none.
    XDevice* openServerKeyboard() {
        Display* d = suite_.client->get();
        int count = 0;
        XIDeviceInfo* devices = XIQueryDevice(d, XIAllDevices, &count);
        XDevice* keyboard = nullptr;
        for (int i = 0; i < count && !keyboard; ++i) {
            if (devices[i].use == XISlaveKeyboard &&
                std::string(devices[i].name).find("XTEST") == std::string::npos) {
                keyboard = XOpenDevice(d, static_cast<XID>(devices[i].deviceid));
            }
        }
        XIFreeDeviceInfo(devices);
        return keyboard;
    }
    // The probe window's events for `key` since the last call: "press" and "release". A marker
    // key typed now is the end: the server delivers the window's events in order, and holds
    // every key typed after a grabbed one until the grab's owner has decided about it.
    std::vector<std::string> probeKeys(KeySym key) { return sawUpToMarker(key, probe_, false); }
    // The same for `window`, with "focus-out" and "focus-in" for each focus change a grab's
    // activation or release sent it, in the order they came.
    std::vector<std::string> sawWithFocus(KeySym key, Window window) {
        return sawUpToMarker(key, window, true);
    }
    std::vector<std::string> sawUpToMarker(KeySym key, Window window, bool focus) {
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
                catchUp();
                return markerAt() != received_.end();
            },
            kGenerous))
            << "the marker key never reached the window";
        const auto end = markerAt();
        std::vector<std::string> seen =
            keyNames(code, 0, static_cast<std::size_t>(end - received_.begin()), window, focus);
        received_.erase(received_.begin(), end == received_.end() ? end : end + 1);
        return seen;
    }
    // "press" and "release" for each of `code`'s events `window` got, from `from` to `to`; and
    // with `focus`, "focus-out" and "focus-in" for its grab-mode focus changes.
    std::vector<std::string> keyNames(KeyCode code, std::size_t from, std::size_t to,
                                      Window window = 0, bool focus = false) const {
        if (window == 0) window = probe_;
        std::vector<std::string> names;
        for (std::size_t i = from; i < to; ++i) {
            const Received& r = received_[i];
            if (r.window != window) continue;
            if ((r.type == KeyPress || r.type == KeyRelease) && r.detail == code) {
                names.push_back(r.type == KeyPress ? "press" : "release");
            } else if (focus && (r.type == FocusIn || r.type == FocusOut) &&
                       (r.mode == NotifyGrab || r.mode == NotifyUngrab)) {
                names.push_back(r.type == FocusOut ? "focus-out" : "focus-in");
            }
        }
        return names;
    }
    // The same for what the probe has got since `from`, read now.
    std::vector<std::string> keysSince(KeyCode code, std::size_t from) {
        readProbe();
        return keyNames(code, from, received_.size());
    }
    void drainProbe() { probeKeys(XK_VoidSymbol); }
    // The root position of a point of the probe window, wherever the window manager put it.
    Point inProbe(int x, int y) {
        const auto [left, top] = suite_.client->rootPosition(probe_);
        return {static_cast<double>(left + x), static_cast<double>(top + y)};
    }
    // A left click at a root point through XTest; gives the mouse-downs the handler was given
    // for it, once the window has the click and at least `expected` of them have come.
    std::vector<InputEvent> click(Seen& seen, Point at, std::size_t expected) {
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

    // What the probe window received: button presses and releases; and the keys and focus
    // changes of every window of the client (keycode, or detail and mode).
    struct Received {
        int type;
        unsigned detail;
        Window window = 0;
        int mode = 0;
        int x = 0;  // a button's, in the window
        int y = 0;
    };
    // The tap's events handled, the key reader's questions answered (a second question about a
    // key would show in a count), and what the probe got read.
    void catchUp() {
        display_->processPendingEvents();
        pump_->drainAll();
        readProbe();
    }
    void readProbe() {
        Display* d = suite_.client->get();
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == FocusIn || event.type == FocusOut) {
                received_.push_back({event.type, static_cast<unsigned>(event.xfocus.detail),
                                     event.xfocus.window, event.xfocus.mode});
                continue;
            }
            if (event.type == KeyPress || event.type == KeyRelease) {
                received_.push_back({event.type, event.xkey.keycode, event.xany.window});
                continue;
            }
            if (event.xany.window != probe_) continue;
            if (event.type == ButtonPress || event.type == ButtonRelease) {
                received_.push_back({event.type, event.xbutton.button, probe_, 0, event.xbutton.x,
                                     event.xbutton.y});
            }
        }
    }

    // Long enough for a loaded two-core machine under the sanitizers; only a failure waits it
    // out.
    static constexpr std::chrono::milliseconds kGenerous{20000};
    // Presses and releases a key with nobody answering the tap's question meanwhile: the main
    // thread stands still.
    // Sleeps in the Qt loop (so in GLib's poll, without the core lock) until `condition` holds.
    template <class F>
    bool sleepInLoopUntil(F condition) {
        const auto deadline = std::chrono::steady_clock::now() + kGenerous;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    }
    // Presses and releases `key` and gives what the probe got of it once it got both, the tap
    // deciding meanwhile on its own thread while this one sleeps in the loop.
    std::vector<std::string> typeWhileSleeping(KeySym key) {
        Display* d = suite_.client->get();
        const KeyCode code = XKeysymToKeycode(d, key);
        const std::size_t from = received_.size();
        typeUnanswered(key);
        std::vector<std::string> keys;
        sleepInLoopUntil([&] {
            keys = keysSince(code, from);
            return !keys.empty() && keys.back() == "release";
        });
        return keys;
    }
    std::atomic<int> writesAnswered_{0};

    void typeUnanswered(KeySym key) {
        Display* d = suite_.client->get();
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), True, CurrentTime);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), False, CurrentTime);
        XSync(d, False);
    }
    // Types `key` until the tap has seen it (each press it did not see reached the window): for
    // a focus the tap follows in its own time. False after a generous limit.
    bool typeUntilSeen(Seen& seen, KeySym key) {
        return waitFor(
            [&] {
                type(key);
                return !seen.events.empty();
            },
            kGenerous);
    }
    // Types RIGHT and gives the detail of the focus-out its grab's activation sent `window`:
    // NotifyNonlinear when the grab is on the window itself, NotifyAncestor when it is on the
    // root.
    std::optional<int> typeAndSeeWhichGrab(Window window) {
        const std::size_t from = received_.size();
        type(XK_Right);
        std::optional<int> detail;
        waitFor(
            [&] {
                readProbe();
                for (std::size_t i = from; i < received_.size(); ++i) {
                    const Received& r = received_[i];
                    if (r.type == FocusOut && r.window == window && r.mode == NotifyGrab) {
                        detail = static_cast<int>(r.detail);
                        return true;
                    }
                }
                return false;
            },
            kGenerous);
        return detail;
    }
    // Types RIGHT, which the tap turns, until one comes that moves no focus at `window`: the
    // arrows are taken before the core keyboard has them soon after the first turned there.
    bool typeUntilFast(Window window) {
        return waitFor(
            [&] {
                type(XK_Right);
                return sawWithFocus(XK_Right, window).empty();
            },
            kGenerous);
    }
    // Types `key`, which the tap passes, and gives what `window` got of it once the release has
    // come. An arrow taken before the core keyboard has it holds back no key typed after it, and
    // one that goes on is typed again: a marker typed at once may come before it.
    std::vector<std::string> typePassedAndWait(KeySym key, Window window) {
        Display* d = suite_.client->get();
        const KeyCode code = XKeysymToKeycode(d, key);
        const std::size_t from = received_.size();
        type(key);
        EXPECT_TRUE(waitFor(
            [&] {
                catchUp();
                const auto keys = keyNames(code, from, received_.size(), window);
                return !keys.empty() && keys.back() == "release";
            },
            kGenerous))
            << "the passed key's release never came";
        return sawUpToMarker(key, window, false);
    }
    // Holds `key` down for about two seconds on XTest's device (or `typingOn_`), a tap's
    // questions answered meanwhile, and gives what the probe got of it once its release has come.
    // The hold is the one span of time here: the server's auto-repeat is what is looked at.
    std::vector<std::string> holdKey(KeySym key) {
        Display* d = suite_.client->get();
        const KeyCode code = XKeysymToKeycode(d, key);
        const auto fake = [&](bool down) {
            if (typingOn_) {
                XTestFakeDeviceKeyEvent(d, typingOn_, code, down, nullptr, 0, CurrentTime);
            } else {
                XTestFakeKeyEvent(d, code, down, CurrentTime);
            }
            XSync(d, False);
        };
        drainProbe();
        const std::size_t from = received_.size();
        fake(true);
        const auto until = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < until) {
            catchUp();
            std::this_thread::sleep_for(5ms);
        }
        fake(false);
        EXPECT_TRUE(waitFor(
            [&] {
                catchUp();
                const auto keys = keyNames(code, from, received_.size());
                return !keys.empty() && keys.back() == "release";
            },
            kGenerous))
            << "the held key's release never came";
        return sawUpToMarker(key, probe_, false);
    }
    // Asks the window manager for the focus as a taskbar click would, and again each second
    // it has not come, as a person clicks again: openbox on a loaded machine now and then
    // leaves a request unanswered while a window of the same client has the focus.
    bool focusOn(Window window) {
        Display* d = suite_.client->get();
        auto asked = std::chrono::steady_clock::now();
        suite_.client->activate(window);
        return waitFor([&] {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(d, &focus, &revert);
            if (focus == window) return true;
            if (std::chrono::steady_clock::now() - asked > std::chrono::seconds(1)) {
                asked = std::chrono::steady_clock::now();
                suite_.client->activate(window);
            }
            return false;
        });
    }
    std::vector<std::string> told() {
        std::lock_guard lock(toldMutex_);
        return told_;
    }
    bool toldContains(const std::string& words) {
        for (const auto& line : told()) {
            if (line.find(words) != std::string::npos) return true;
        }
        return false;
    }

    static SuiteDesktop suite_;
    std::mutex toldMutex_;
    std::vector<std::string> told_;  // what the tap said to the user
    std::vector<Window> made_;
    std::unique_ptr<X11Display> display_;
    std::unique_ptr<EventPump> pump_;
    std::unique_ptr<X11Input> input_;
    Window probe_ = 0;
    std::vector<Received> received_;
    std::vector<Seen*> taps_;
    XDevice* typingOn_ = nullptr;  // type() presses through this device, else XTest's own
};

SuiteDesktop EventTapServerTest::suite_;

TEST_F(EventTapServerTest, APassedArrowReachesTheFocusedWindowAsIfThereWereNoGrab) {
    Seen seen;
    auto tap = makeWatch(seen);
    ASSERT_TRUE(tap);
    const Point pointer = inProbe(60, 70);
    XTestFakeMotionEvent(suite_.client->get(), -1, static_cast<int>(pointer.x),
                         static_cast<int>(pointer.y), CurrentTime);
    type(XK_Right);
    ASSERT_EQ(seen.events.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<ArrowKeyDown>(seen.events[0]));
    EXPECT_EQ(seen.key(0).arrow, Arrow::right);
    EXPECT_FALSE(seen.key(0).modifiers.any());
    EXPECT_EQ(seen.key(0).pointer, pointer) << "the pointer where the server had it";
    EXPECT_EQ(probeKeys(XK_Right), (std::vector<std::string>{"press", "release"}));
}

// A decision that clicks: the keyboard is let go of and the click written in the same write, on
// the key reader's connection; the window gets the click where the core said, and of the arrow
// only its release.
TEST_F(EventTapServerTest, AnArrowTheCoreTurnsClicksWhereItSaysAndLeavesOnlyItsRelease) {
    Seen seen;
    seen.swallow = true;
    seen.clickAt = inProbe(210, 170);
    auto tap = makeWatch(seen);
    ASSERT_TRUE(tap);
    received_.clear();
    type(XK_Left);
    ASSERT_EQ(seen.events.size(), 1u);
    std::vector<Received> buttons;
    EXPECT_TRUE(waitFor([&] {
        readProbe();
        buttons.clear();
        for (const Received& r : received_) {
            if (r.type == ButtonPress || r.type == ButtonRelease) buttons.push_back(r);
        }
        return buttons.size() >= 2;
    }));
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].type, ButtonPress);
    EXPECT_EQ(buttons[1].type, ButtonRelease);
    for (const Received& r : buttons) {
        EXPECT_EQ(r.detail, static_cast<unsigned>(Button1));
        EXPECT_EQ(r.x, 210);
        EXPECT_EQ(r.y, 170);
    }
    EXPECT_EQ(probeKeys(XK_Left), (std::vector<std::string>{"release"}));
}

// The pointer goes where the core moves it, and says where it is.
TEST_F(EventTapServerTest, ThePointerMovesWhereTheCoreSaysAndTellsWhereItIs) {
    for (const Point to : {inProbe(30, 40), inProbe(250, 200)}) {
        input_->movePointer(to);
        EXPECT_TRUE(waitFor([&] { return input_->currentPointerLocation() == to; }))
            << to.x << "," << to.y;
    }
}

TEST_F(EventTapServerTest, ASwallowedArrowLeavesOnlyItsReleaseToTheWindow) {
    Seen seen;
    seen.swallow = true;
    auto tap = makeWatch(seen);
    ASSERT_TRUE(tap);
    type(XK_Left);
    ASSERT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(seen.key(0).arrow, Arrow::left);
    EXPECT_EQ(probeKeys(XK_Left), (std::vector<std::string>{"release"}));
    // The keyboard was let go: the next key is typed as ever.
    seen.swallow = false;
    EXPECT_EQ(typePassedAndWait(XK_Right, probe_), (std::vector<std::string>{"press", "release"}));
}

TEST_F(EventTapServerTest, OnceAnArrowIsTurnedInAWindowTheNextOnesMoveNoFocusThere) {
    Seen seen;
    seen.swallow = true;
    auto tap = makeWatch(seen);
    ASSERT_TRUE(tap);
    // The first is taken by the window's own grab, which moves the focus to the grab and back;
    // its release reaches the window.
    type(XK_Right);
    EXPECT_EQ(
        sawWithFocus(XK_Right, probe_),
        (std::vector<std::string>{"focus-out", "focus-in", "focus-out", "focus-in", "release"}));
    // Soon after, the arrows are taken before the core keyboard has them: the window sees
    // nothing of them, not even the release. The tap is given each once.
    ASSERT_TRUE(typeUntilFast(probe_));
    const std::size_t before = seen.events.size();
    for (KeySym key : {XK_Left, XK_Right, XK_Left}) {
        type(key);
        EXPECT_TRUE(sawWithFocus(key, probe_).empty()) << XKeysymToString(key);
    }
    EXPECT_EQ(seen.events.size(), before + 3);
}

TEST_F(EventTapServerTest, AnArrowTakenBeforeTheCoreKeyboardThatIsToGoOnReachesTheWindowOnce) {
    Seen seen;
    seen.swallow = true;
    auto tap = makeWatch(seen);
    ASSERT_TRUE(tap);
    type(XK_Right);
    ASSERT_TRUE(typeUntilFast(probe_));
    // The tap passes the arrows from now on (the window's profile went, say). The first is typed
    // again for the window's own grab, the next meets that grab; the window gets each once, and
    // the tap is asked once for each.
    seen.swallow = false;
    for (int i = 0; i < 2; ++i) {
        const std::size_t before = seen.events.size();
        EXPECT_EQ(typePassedAndWait(XK_Right, probe_),
                  (std::vector<std::string>{"press", "release"}))
            << "arrow " << i;
        EXPECT_EQ(seen.events.size(), before + 1) << "arrow " << i;
    }
    // And the next one met the window's own grab: the focus moved to it and back.
    type(XK_Right);
    EXPECT_EQ(sawWithFocus(XK_Right, probe_),
              (std::vector<std::string>{"focus-out", "focus-in", "focus-out", "focus-in", "press",
                                        "release"}));
}

TEST_F(EventTapServerTest, AnArrowPassedInAnotherWindowThanTheTurningOneArrivesOnce) {
    Display* d = suite_.client->get();
    const Window reader = make({"Reader", 500, 150, 300, 200, {}, {}, {}});
    XSelectInput(d, reader, KeyPressMask | KeyReleaseMask | FocusChangeMask);
    Seen seen;
    seen.swallow = true;
    ASSERT_TRUE(waitFor([&] {
        XWindowAttributes attributes{};
        XGetWindowAttributes(d, reader, &attributes);
        return attributes.map_state == IsViewable;
    }));
    const auto [left, top] = suite_.client->rootPosition(reader);
    seen.clickAt = Point{static_cast<double>(left + 150), static_cast<double>(top + 100)};
    auto tap = makeWatch(seen);
    ASSERT_TRUE(tap);
    ASSERT_TRUE(focusOn(reader));
    type(XK_Right);
    ASSERT_TRUE(typeUntilFast(reader));
    // Whether or not the tap has seen the focus move yet, the probe gets the arrow it passes
    // once, and the tap is asked once.
    ASSERT_TRUE(focusOn(probe_));
    seen.swallow = false;
    const std::size_t before = seen.events.size();
    EXPECT_EQ(typePassedAndWait(XK_Right, probe_), (std::vector<std::string>{"press", "release"}));
    EXPECT_EQ(seen.events.size(), before + 1);
}

// An arrow the core passes after the fast grab took it (the button is outside the window, the
// focus moved): held, it reaches the window as without the agent, auto-repeat included, and
// releases as it would; and no key is left down anywhere after it.
TEST_F(EventTapServerTest, AHeldArrowThatGoesOnAfterTheFastGrabReachesTheWindowAsWithoutIt) {
    struct DeviceCase {
        const char* name;
        bool serverKeyboard;
    };
    for (const DeviceCase& c :
         {DeviceCase{"XTest's device", false}, DeviceCase{"the server's own keyboard", true}}) {
        Display* d = suite_.client->get();
        XDevice* keyboard = nullptr;
        if (c.serverKeyboard) {
            keyboard = openServerKeyboard();
            if (!keyboard) continue;  // a server without one
        }
        typingOn_ = keyboard;
        const auto without = holdKey(XK_Right);
        Seen seen;
        seen.swallow = true;
        auto tap = makeWatch(seen);
        ASSERT_TRUE(tap);
        type(XK_Right);
        ASSERT_TRUE(typeUntilFast(probe_)) << c.name;
        seen.swallow = false;
        const std::size_t before = seen.events.size();
        const auto with = holdKey(XK_Right);
        const auto count = [](const std::vector<std::string>& keys, const char* what) {
            return std::count(keys.begin(), keys.end(), what);
        };
        // The server repeats at 25 a second after 0.66 s: ten presses at the least without the
        // agent, whatever the load; with it, as many give or take what the hold's own timing
        // moves.
        EXPECT_GE(count(without, "press"), 10) << c.name;
        EXPECT_GE(count(with, "press"), count(without, "press") / 2) << c.name;
        EXPECT_LE(count(with, "press"), count(without, "press") * 2) << c.name;
        ASSERT_FALSE(with.empty()) << c.name;
        EXPECT_EQ(with.front(), "press") << c.name;
        EXPECT_EQ(with.back(), "release") << c.name;
        // Each press with its release, as the server's repeat sends them without the agent.
        EXPECT_EQ(count(with, "release") - count(with, "press"),
                  count(without, "release") - count(without, "press"))
            << c.name;
        EXPECT_GT(seen.events.size(), before) << c.name;
        // Nothing is left down: the next arrow goes on as ever, on XTest's device too.
        typingOn_ = nullptr;
        EXPECT_EQ(typePassedAndWait(XK_Right, probe_),
                  (std::vector<std::string>{"press", "release"}))
            << c.name;
        tap.reset();
        if (keyboard) XCloseDevice(d, keyboard);
        drainProbe();
    }
}

// A reader who turns pages quickly: each arrow let go of before the page has turned (its
// release typed while the tap decides it), and the next pressed the moment the window has the
// click. The first arrow leaves the window its release only, the next nothing at all: neither
// press nor release. On XTest's device and on the server's own keyboard.
TEST_F(EventTapServerTest, AnArrowPressedAsSoonAsThePageHasTurnedLeavesTheWindowNothing) {
    // Turns every arrow into a click in the probe, letting go of the key before it answers.
    struct QuickReader final : InputHandler {
        Seen seen;
        std::function<void()> letGo;
        Decision handleEvent(const InputEvent& event) override {
            const Decision decision = seen.handleEvent(event);
            if (std::holds_alternative<ArrowKeyDown>(event)) letGo();
            return decision;
        }
    };
    for (const bool serverKeyboard : {false, true}) {
        const char* name = serverKeyboard ? "the server's own keyboard" : "XTest's device";
        Display* d = suite_.client->get();
        XDevice* keyboard = serverKeyboard ? openServerKeyboard() : nullptr;
        if (serverKeyboard && !keyboard) continue;  // a server without one
        const KeyCode right = XKeysymToKeycode(d, XK_Right);
        const auto fake = [&](bool down) {
            if (keyboard) {
                XTestFakeDeviceKeyEvent(d, keyboard, right, down, nullptr, 0, CurrentTime);
            } else {
                XTestFakeKeyEvent(d, right, down, CurrentTime);
            }
            XSync(d, False);
        };
        QuickReader reader;
        reader.seen.swallow = true;
        reader.seen.clickAt = inProbe(200, 150);
        reader.letGo = [&] { fake(false); };
        taps_.push_back(&reader.seen);
        input_->setAnswerBound(kGenerous);
        auto tap = input_->watchArrows(reader);
        ASSERT_TRUE(tap) << name;
        drainProbe();
        const auto clicks = [&] {
            return std::count_if(received_.begin(), received_.end(),
                                 [](const Received& r) { return r.type == ButtonRelease; });
        };
        // The click is looked for the moment anything comes to the probe's connection, not at
        // the next look of a polling wait: the next arrow follows it at once.
        const auto clicked = [&](long count) {
            const auto deadline = std::chrono::steady_clock::now() + kGenerous;
            for (;;) {
                catchUp();
                if (clicks() >= count) return true;
                if (std::chrono::steady_clock::now() > deadline) return false;
                pollfd probe{ConnectionNumber(d), POLLIN, 0};
                ::poll(&probe, 1, 1);
            }
        };
        for (int arrow = 1; arrow <= 3; ++arrow) {
            fake(true);
            EXPECT_TRUE(clicked(arrow)) << name << ": arrow " << arrow << " clicked nothing";
        }
        EXPECT_EQ(reader.seen.events.size(), 3u) << name;
        EXPECT_EQ(probeKeys(XK_Right), (std::vector<std::string>{"release"})) << name;
        tap.reset();
        std::erase(taps_, &reader.seen);
        if (keyboard) XCloseDevice(d, keyboard);
        drainProbe();
    }
}

// The same on a keyboard of the server's own: a real keyboard's device, not XTest's, which the
// reader types an arrow that is to go on again on.
TEST_F(EventTapServerTest, ARealKeyboardsArrowsAreTurnedWithoutAFocusChangeAndHandedOnOnce) {
    Display* d = suite_.client->get();
    XDevice* keyboard = openServerKeyboard();
    if (!keyboard) GTEST_SKIP() << "the X server has no keyboard of its own";
    typingOn_ = keyboard;
    Seen seen;
    seen.swallow = true;
    auto tap = makeWatch(seen);
    ASSERT_TRUE(tap);
    type(XK_Right);
    ASSERT_TRUE(typeUntilFast(probe_));
    const std::size_t turned = seen.events.size();
    type(XK_Left);
    EXPECT_TRUE(sawWithFocus(XK_Left, probe_).empty());
    seen.swallow = false;
    EXPECT_EQ(typePassedAndWait(XK_Right, probe_), (std::vector<std::string>{"press", "release"}));
    EXPECT_EQ(seen.events.size(), turned + 2);
    // No key is left down on either device: the next arrow, on XTest's device, goes on as ever.
    typingOn_ = nullptr;
    EXPECT_EQ(typePassedAndWait(XK_Right, probe_), (std::vector<std::string>{"press", "release"}));
    XCloseDevice(d, keyboard);
}

// A menu (or a screen lock) of another client that grabs the keyboard gets the arrows, as it would
// from a grab on the window; once it lets go, they are turned again.
TEST_F(EventTapServerTest, AKeyboardGrabOfAnotherClientGetsTheArrowsTheFastGrabWouldTake) {
    Seen seen;
    seen.swallow = true;
    auto tap = makeWatch(seen);
    ASSERT_TRUE(tap);
    type(XK_Right);
    ASSERT_TRUE(typeUntilFast(probe_));

    Display* other = XOpenDisplay(suite_.desktop->name.c_str());
    ASSERT_TRUE(other);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window menu =
        XCreateWindow(other, DefaultRootWindow(other), 10, 10, 80, 80, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XSelectInput(other, menu, KeyPressMask);
    XMapRaised(other, menu);
    XSync(other, False);
    ASSERT_EQ(XGrabKeyboard(other, menu, False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(other, False);
    const auto menuGot = [&](KeyCode code) {
        return waitFor([&] {
            pump_->drainAll();  // the tap answers, should it be asked
            while (XPending(other) > 0) {
                XEvent event;
                XNextEvent(other, &event);
                if (event.type == KeyPress && event.xkey.keycode == code) return true;
            }
            return false;
        });
    };
    const std::size_t before = seen.events.size();
    Display* d = suite_.client->get();
    const KeyCode right = XKeysymToKeycode(d, XK_Right);
    for (int i = 0; i < 3; ++i) {
        typeUnanswered(XK_Right);
        EXPECT_TRUE(menuGot(right)) << "arrow " << i;
    }
    EXPECT_EQ(seen.events.size(), before);

    XUngrabKeyboard(other, CurrentTime);
    XCloseDisplay(other);
    EXPECT_TRUE(typeUntilSeen(seen, XK_Right));
    EXPECT_TRUE(typeUntilFast(probe_));
}

TEST_F(EventTapServerTest, ArrowsWithShiftAreNeverSeenAndCapsLockIsNoModifier) {
    Seen seen;
    seen.swallow = true;
    auto tap = makeWatch(seen);
    ASSERT_TRUE(tap);
    type(XK_Right, true);
    EXPECT_TRUE(seen.events.empty());
    EXPECT_EQ(probeKeys(XK_Right), (std::vector<std::string>{"press", "release"}));

    type(XK_Caps_Lock);  // on
    type(XK_Right);
    type(XK_Caps_Lock);  // off again
    ASSERT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(seen.key(0).arrow, Arrow::right);
    EXPECT_FALSE(seen.key(0).modifiers.any());
}

TEST_F(EventTapServerTest, AKeyHeldByAnotherClientMeansNoTapAndLeavesNoGrabBehind) {
    // Another client grabs unmodified Left, as a window manager's binding would.
    Display* other = XOpenDisplay(suite_.desktop->name.c_str());
    ASSERT_TRUE(other);
    XGrabKey(other, XKeysymToKeycode(other, XK_Left), 0, DefaultRootWindow(other), False,
             GrabModeAsync, GrabModeAsync);
    XSync(other, False);
    Seen seen;
    EXPECT_EQ(makeWatch(seen), nullptr);
    XCloseDisplay(other);

    // Right was never left grabbed: it reaches the window untouched.
    type(XK_Right);
    EXPECT_TRUE(seen.events.empty());
    EXPECT_EQ(probeKeys(XK_Right), (std::vector<std::string>{"press", "release"}));
    // With the keys free, a tap can be made.
    const auto tap = makeWatch(seen);
    EXPECT_NE(tap, nullptr);
}

TEST_F(EventTapServerTest, ADisabledTapLetsGoOfTheKeys) {
    Seen seen;
    seen.swallow = true;
    auto tap = makeWatch(seen);
    ASSERT_TRUE(tap);
    tap->setOn(false);
    EXPECT_FALSE(tap->isOn());
    type(XK_Right);
    EXPECT_TRUE(seen.events.empty());
    EXPECT_EQ(probeKeys(XK_Right), (std::vector<std::string>{"press", "release"}));
    tap->setOn(true);
    EXPECT_TRUE(tap->isOn());
    type(XK_Right);
    EXPECT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(probeKeys(XK_Right), (std::vector<std::string>{"release"}));
}

// Switched on again while another client has taken one of the keys, the tap cannot grab them
// and says it is not enabled, so the core makes a new one instead of trusting this one.
TEST_F(EventTapServerTest, ATapThatCannotGrabTheKeysAgainSaysItIsNotEnabled) {
    Seen seen;
    auto tap = makeWatch(seen);
    ASSERT_TRUE(tap);
    tap->setOn(false);
    Display* other = XOpenDisplay(suite_.desktop->name.c_str());
    ASSERT_TRUE(other);
    XGrabKey(other, XKeysymToKeycode(other, XK_Left), 0, DefaultRootWindow(other), False,
             GrabModeAsync, GrabModeAsync);
    XSync(other, False);
    tap->setOn(true);
    EXPECT_FALSE(tap->isOn());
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
    auto tap = makeWatch(seen);
    ASSERT_TRUE(tap);
    EXPECT_TRUE(click(seen, inProbe(100, 110), 0).empty()) << "not needed yet";

    tap->watchLeftClicks(true);
    const Point at = inProbe(130, 140);
    const auto seenClicks = click(seen, at, 1);
    ASSERT_EQ(seenClicks.size(), 1u);
    const auto* down = std::get_if<LeftMouseDown>(&seenClicks[0]);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->location, at);

    tap->setOn(false);
    EXPECT_TRUE(click(seen, inProbe(100, 110), 0).empty()) << "disabled";
    tap->setOn(true);
    EXPECT_EQ(click(seen, inProbe(150, 160), 1).size(), 1u) << "enabled again, still needed";

    tap->watchLeftClicks(false);
    EXPECT_TRUE(click(seen, inProbe(100, 110), 0).empty()) << "no longer needed";
    tap->watchLeftClicks(true);
    EXPECT_EQ(click(seen, inProbe(170, 180), 1).size(), 1u) << "needed again";
}

// Where the focus is decides which grab the server activates: the focused client's own, or the
// root's where the focus is outside every client. The arrow reaches the tap wherever it is; a
// window that was just mapped and focused carries its grab from the first press.
TEST_F(EventTapServerTest, TheArrowReachesTheTapWhereverTheFocusIs) {
    Display* d = suite_.client->get();
    struct FocusCase {
        const char* where;
        std::function<Window()> focus;  // gives the window whose grab focus-out to expect, or 0
        bool firstPress;                // the first press must be seen, not a later one
        int grabDetail;
    };
    const FocusCase cases[] = {
        {"a client mapped and focused just before the press",
         [&] {
             const Window fresh = make({"FreshlyMapped", 500, 150, 300, 200, {}, {}, {}});
             XSelectInput(d, fresh, FocusChangeMask);
             suite_.client->activate(fresh);
             EXPECT_TRUE(waitFor([&] {
                 Window focus = 0;
                 int revert = 0;
                 XGetInputFocus(d, &focus, &revert);
                 return focus == fresh;
             }));
             return fresh;
         },
         true, NotifyNonlinear},
        {"the frame around the client",
         [&] {
             Window root = 0;
             Window parent = 0;
             Window* children = nullptr;
             unsigned count = 0;
             XQueryTree(d, probe_, &root, &parent, &children, &count);
             if (children) XFree(children);
             XSetInputFocus(d, parent, RevertToPointerRoot, CurrentTime);
             XSync(d, False);
             return Window{0};
         },
         false, 0},
        {"a window no manager knows (override-redirect)",
         [&] {
             XSetWindowAttributes attributes{};
             attributes.override_redirect = True;
             const Window bare =
                 XCreateWindow(d, DefaultRootWindow(d), 20, 20, 50, 50, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
             made_.push_back(bare);
             XMapWindow(d, bare);
             XSync(d, False);
             XSetInputFocus(d, bare, RevertToPointerRoot, CurrentTime);
             XSync(d, False);
             return Window{0};
         },
         false, 0},
        {"PointerRoot",
         [&] {
             XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
             XSync(d, False);
             return Window{0};
         },
         false, 0},
    };
    Seen seen;
    auto tap = makeWatch(seen);
    ASSERT_TRUE(tap);
    for (const auto& c : cases) {
        seen.events.clear();
        const Window grabbedOn = c.focus();
        if (c.firstPress) {
            EXPECT_EQ(typeAndSeeWhichGrab(grabbedOn), c.grabDetail) << c.where;
            EXPECT_EQ(seen.events.size(), 1u) << c.where;
        } else {
            EXPECT_TRUE(typeUntilSeen(seen, XK_Right)) << c.where;
        }
    }
    EXPECT_TRUE(told().empty());
}

// While the focus is in a client the root is free, and a program may grab the arrows there;
// its grab would then win over the clients'. The user is told.
TEST_F(EventTapServerTest, AProgramThatGrabsTheArrowsOnTheRootLaterIsToldOf) {
    Seen seen;
    auto tap = makeWatch(seen);
    ASSERT_TRUE(tap);
    Display* other = XOpenDisplay(suite_.desktop->name.c_str());
    ASSERT_TRUE(other);
    static int refused = 0;
    XSetErrorHandler([](Display*, XErrorEvent* error) {
        refused = error->error_code;
        return 0;
    });
    // Refused while the tap still holds the root (until it sees the focus in the probe).
    const bool taken = waitFor([&] {
        refused = 0;
        XGrabKey(other, XKeysymToKeycode(other, XK_Right), 0, DefaultRootWindow(other), False,
                 GrabModeAsync, GrabModeAsync);
        XSync(other, False);
        return refused == 0;
    });
    ASSERT_TRUE(taken);
    EXPECT_TRUE(
        waitFor([&] { return toldContains("another program has grabbed the arrow keys"); }));
    XCloseDisplay(other);
    XSetErrorHandler(nullptr);
}

// A program's XInput 2 grab of an arrow on the root, made before the agent starts, takes that
// arrow before any grab of the core keyboard: the server refuses none of the tap's grabs, and the
// user is told once, with nothing frozen.
TEST_F(EventTapServerTest, AnotherProgramsXInput2GrabOfAnArrowIsToldOfOnceAndFreezesNothing) {
    Display* d = suite_.client->get();
    int masterKeyboard = 0;
    {
        int count = 0;
        XIDeviceInfo* devices = XIQueryDevice(d, XIAllMasterDevices, &count);
        for (int i = 0; i < count; ++i) {
            if (devices[i].use == XIMasterKeyboard) masterKeyboard = devices[i].deviceid;
        }
        XIFreeDeviceInfo(devices);
    }
    struct GrabCase {
        const char* name;
        int device;
        int mode;
    };
    const GrabCase cases[] = {{"on every device, frozen", XIAllDevices, XIGrabModeSync},
                              {"on every master", XIAllMasterDevices, XIGrabModeAsync},
                              {"on the core keyboard", masterKeyboard, XIGrabModeAsync}};
    for (const GrabCase& c : cases) {
        {
            std::lock_guard lock(toldMutex_);
            told_.clear();
        }
        Display* other = XOpenDisplay(suite_.desktop->name.c_str());
        ASSERT_TRUE(other);
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_KeyPress);
        XIEventMask mask{XIAllDevices, sizeof bits, bits};
        XIGrabModifiers modifiers{0, 0};
        ASSERT_EQ(XIGrabKeycode(other, c.device, XKeysymToKeycode(other, XK_Right),
                                DefaultRootWindow(other), c.mode, XIGrabModeAsync, False, &mask, 1,
                                &modifiers),
                  0)
            << c.name;
        XSync(other, False);

        Seen seen;
        auto tap = makeWatch(seen);
        ASSERT_TRUE(tap) << c.name;
        const std::string line = "another program has grabbed the arrow keys through XInput 2";
        EXPECT_TRUE(waitFor([&] { return toldContains(line); })) << c.name;
        // Switched off and on, it is found again and not said again.
        tap->setOn(false);
        tap->setOn(true);
        EXPECT_TRUE(tap->isOn()) << c.name;
        const auto lines = told();
        EXPECT_EQ(
            std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& l) { return l.find(line) != std::string::npos; }),
            1)
            << c.name;
        // Nothing froze: LEFT, which nobody else grabbed, reaches the window through the tap.
        EXPECT_EQ(typePassedAndWait(XK_Left, probe_),
                  (std::vector<std::string>{"press", "release"}))
            << c.name;
        tap.reset();
        XCloseDisplay(other);
        drainProbe();
    }
}

// A main thread that does not answer cannot hold the keyboard: the press goes on to the window
// after the bound, and the user is told once.
TEST_F(EventTapServerTest, AnUnansweredArrowGoesOnToTheWindowAndIsToldOfOnce) {
    Seen seen;
    seen.swallow = true;
    auto tap = makeWatch(seen, KeyReader::kAnswerBound);
    ASSERT_TRUE(tap);
    Display* d = suite_.client->get();
    const KeyCode right = XKeysymToKeycode(d, XK_Right);
    for (int press = 1; press <= 2; ++press) {
        const std::size_t from = received_.size();
        typeUnanswered(XK_Right);
        std::vector<std::string> keys;
        EXPECT_TRUE(waitFor(
            [&] {
                keys = keysSince(right, from);
                return keys.size() == 2;
            },
            kGenerous))
            << "press " << press;
        EXPECT_EQ(keys, (std::vector<std::string>{"press", "release"})) << "press " << press;
    }
    EXPECT_EQ(told().size(), 1u);
    EXPECT_TRUE(toldContains("did not answer an arrow key within 30 ms"));
    // The questions come too late now: the handler is never asked.
    pump_->drainAll();
    EXPECT_TRUE(seen.events.empty());
}

// With the core lock, the reader decides a press on its own thread while the main thread sleeps
// in its loop, and the key is swallowed or passed as the handler decides.
TEST_F(EventTapServerTest, UnderTheCoreLockPressesAreDecidedWhileTheMainThreadSleeps) {
    CoreLock coreLock;
    if (!coreLock.holdOutsidePolls()) GTEST_SKIP() << "Qt's event loop here is not GLib's";
    Seen seen;
    seen.swallow = true;
    auto tap = makeWatch(seen, kGenerous, &coreLock);
    ASSERT_TRUE(tap);
    // Until the loop has polled once, the reader asks the main thread as before.
    ASSERT_TRUE(sleepInLoopUntil([&] { return coreLock.inUse(); }));

    EXPECT_EQ(typeWhileSleeping(XK_Right), (std::vector<std::string>{"release"}));
    seen.swallow = false;
    EXPECT_EQ(typeWhileSleeping(XK_Left), (std::vector<std::string>{"press", "release"}));
    ASSERT_EQ(seen.events.size(), 2u);
    EXPECT_EQ(seen.key(0).arrow, Arrow::right);
    EXPECT_EQ(seen.key(1).arrow, Arrow::left);
    for (const auto& thread : seen.threads)
        EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(writesAnswered_.load(), 2);
    EXPECT_TRUE(told().empty());
}

// A main thread that keeps the core lock (busy, never polling) cannot hold the keyboard: the
// press goes on after the bound, the user is told once, and once the thread sleeps again the
// next press is decided.
TEST_F(EventTapServerTest, UnderTheCoreLockABusyMainThreadLetsTheArrowGoOn) {
    CoreLock coreLock;
    if (!coreLock.holdOutsidePolls()) GTEST_SKIP() << "Qt's event loop here is not GLib's";
    Seen seen;
    seen.swallow = true;
    auto tap = makeWatch(seen, KeyReader::kAnswerBound, &coreLock);
    ASSERT_TRUE(tap);
    ASSERT_TRUE(sleepInLoopUntil([&] { return coreLock.inUse(); }));

    Display* d = suite_.client->get();
    const KeyCode right = XKeysymToKeycode(d, XK_Right);
    const std::size_t from = received_.size();
    typeUnanswered(XK_Right);
    // Busy: this thread holds the lock and does not poll until the key is through.
    std::vector<std::string> keys;
    EXPECT_TRUE(waitFor([&] {
        keys = keysSince(right, from);
        return keys.size() == 2;
    }));
    EXPECT_EQ(keys, (std::vector<std::string>{"press", "release"}));
    EXPECT_TRUE(seen.events.empty());
    EXPECT_TRUE(toldContains("did not answer an arrow key within 30 ms"));

    EXPECT_EQ(typeWhileSleeping(XK_Right), (std::vector<std::string>{"release"}));
    EXPECT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(told().size(), 1u);
}

// The main thread may wait for the reader (switching the tap off) while a press waits for the
// lock it holds: the press goes on at once rather than after the bound, and nothing is told.
// (Waiting for each other, they would both be stuck until the bound.)
TEST_F(EventTapServerTest, UnderTheCoreLockSwitchingOffWhileAPressWaitsDoesNotStall) {
    CoreLock coreLock;
    if (!coreLock.holdOutsidePolls()) GTEST_SKIP() << "Qt's event loop here is not GLib's";
    Seen seen;
    seen.swallow = true;
    // A bound no wait below outlasts: only giving up at once lets the key through in time.
    auto tap = makeWatch(seen, std::chrono::minutes(10), &coreLock);
    ASSERT_TRUE(tap);
    ASSERT_TRUE(sleepInLoopUntil([&] { return coreLock.inUse(); }));

    Display* d = suite_.client->get();
    const KeyCode right = XKeysymToKeycode(d, XK_Right);
    const std::size_t from = received_.size();
    typeUnanswered(XK_Right);
    // The reader has the press and waits for the lock this thread holds.
    ASSERT_TRUE(waitFor([&] { return coreLock.waiting() == 1; }));
    tap->setOn(false);
    EXPECT_FALSE(tap->isOn());
    std::vector<std::string> keys;
    EXPECT_TRUE(waitFor([&] {
        keys = keysSince(right, from);
        return keys.size() == 2;
    }));
    EXPECT_EQ(keys, (std::vector<std::string>{"press", "release"}));
    EXPECT_TRUE(told().empty());
}

// Without a client list no window is known to be a client: the root holds the grab.
TEST_F(EventTapServerTest, WithoutAClientListTheRootHoldsTheGrab) {
    Display* d = suite_.client->get();
    const Atom list = suite_.client->atom("_NET_CLIENT_LIST");
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, DefaultRootWindow(d), list, 0, 1 << 16, False, XA_WINDOW, &actualType,
                       &format, &count, &after, &data);
    std::vector<Window> clients;
    for (unsigned long i = 0; data && i < count; ++i)
        clients.push_back(reinterpret_cast<Window*>(data)[i]);
    if (data) XFree(data);

    Seen seen;
    auto tap = makeWatch(seen);
    ASSERT_TRUE(tap);
    XDeleteProperty(d, DefaultRootWindow(d), list);
    XSync(d, False);
    // Each press shows where the grab is; the tap moves it in its own time.
    std::optional<int> detail;
    EXPECT_TRUE(waitFor([&] {
        detail = typeAndSeeWhichGrab(probe_);
        return detail == NotifyAncestor;
    })) << "last grab detail "
        << detail.value_or(-1);
    XChangeProperty(d, DefaultRootWindow(d), list, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(clients.data()),
                    static_cast<int>(clients.size()));
    XSync(d, False);
}

}  // namespace
}  // namespace lumart::x11
