// The keyboard side of the X11 tap: the arrow grabs and the presses they freeze, on a thread and
// an X connection of their own, so that no stall of the main thread can hold the keyboard.
//
// Threads. The reader thread owns its XCB connection and every grab made on it. With a core lock
// (core_lock.h) that the main loop lets go of while it sleeps, the reader decides each frozen
// press itself: it takes the lock, runs the decision (the core's handler) on its own thread, and
// writes the answer before letting go, so the main thread is not woken at all. Without one it
// asks the main thread, through the event pump, which runs the handler there and answers with
// the decision and the click that replaces a swallowed key; a late answer is then thrown away
// unused (so the core's click for it is never posted). Either way a press waits at most
// kAnswerBound: without the lock or an answer in time it goes on to the focused window as if
// there were no grab, and the user is told once. Apart from the core lock, the two threads share
// only the members under `mutex_`.
//
// Where the grabs are. Under a window manager that lists its clients (_NET_CLIENT_LIST), on each
// client window rather than the root: the server activates the grab on the window that has the
// focus, and so sends no focus events to the root and its window manager at every arrow. A
// top-level window is grabbed as soon as it is created, before a window manager can map it, let
// alone focus it; a frame the manager made is let go once a client moves into it. While the focus
// is outside every grabbed window (a frame, a window manager's own no-focus window, PointerRoot),
// the root carries the grab too. Without a client list only the root does, as before any window
// was known. Where the focus is, is looked at again when the active window changes (the main
// thread hears of it and says so through focusMayHaveMoved()), when windows come and go, and
// once a second; the clients' own focus events are not watched, since a grab's activation and
// release move the focus too and would wake this thread three times at every arrow. The list is
// read again once a second (a window manager that starts or quits shows there), and a grab
// another program makes later on the root, which would win over the clients' grabs, is looked for
// as often while the root is free: the user is told when there is one.
//
// Turning pages without a focus change. A grab on a client activates on the core keyboard, and
// the server then takes the focus from the window to the grab and gives it back (FocusOut and
// FocusIn in grab mode, to the window and to its window manager, which both wake) at every
// arrow: that costs more than the rest of the press. So while the focused client is one whose
// last arrow was turned into a click, the arrows are also grabbed through XInput 2 on the root for
// every input device (the fast grab): the server activates it on the keyboard device the key
// came from, before the core keyboard sees the key, and sends no core focus events. The core
// keyboard never has such a press, so it cannot be replayed to the window: one that is to go on
// after all (the window's profile went, the focus moved before the reader looked) takes the fast
// grab away and is typed again through XTest, where the client's own grab takes it and hands it
// on without asking the core twice. The server floats the device off its core keyboard while the
// fast grab holds it, and a key typed on it before the answer waits there: played after the
// ungrab, it would reach the device alone and no window. So the device is thawed first, still
// grabbed, and what it held comes to the reader, which types it again on the device once it is
// back (thawAndUngrab()); such keys may come after the arrow's click. The fast grab is made only
// once the core keyboard has no arrow down (its raw releases are heard while it has one): a device
// that floats at a repeat of an arrow the core keyboard holds would leave the core keyboard
// repeating it on its own, a second page at each repeat. The fast grab would also take the arrows
// from a keyboard grab another client holds (a menu, a screen lock), which no passive grab of the
// core keyboard does; the focus changes of the window it serves tell of such grabs, and it lets go.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include "platform/x11/clicks.h"
#include "platform/x11/event_conversion.h"

namespace lumart::x11 {

class CoreLock;
class EventPump;

// A frozen press as the server reported it.
using GrabbedPress = KeyPressValues;

// The answer to a press: swallow or pass, and the XTest input (the click the core asked for) to
// write with the release of the keyboard when swallowed.
struct KeyDecision {
    bool swallow = false;
    std::vector<FakeInput> inputs;
};

// The key combinations to grab: each key code with each modifier state.
struct KeyGrabs {
    std::vector<unsigned> keycodes;
    std::vector<std::uint32_t> modifiers;
};

class KeyReader {
public:
    static constexpr std::chrono::milliseconds kAnswerBound{30};

    // Runs on the main thread, from the event pump; or on the reader thread, holding the core
    // lock.
    using Decide = std::function<KeyDecision(const GrabbedPress&)>;
    // Says one line to the user; called from the reader thread.
    using Tell = std::function<void(const std::string&)>;

    // `bound`: how long a press waits for the main thread's answer (tests wait longer, so that a
    // loaded machine cannot make them pass an arrow by chance).
    KeyReader(EventPump& pump, Decide decide, Tell tell,
              std::chrono::milliseconds bound = kAnswerBound);
    // Stops the thread; closing the connection lets go of every grab.
    ~KeyReader();
    KeyReader(const KeyReader&) = delete;
    KeyReader& operator=(const KeyReader&) = delete;

    // Presses are decided on the reader thread while it holds `lock`, once the main loop lets go
    // of it in its polls; `afterWrite` then runs, still holding it, once the answer is written.
    // Before start().
    void decideUnder(CoreLock& lock, std::function<void()> afterWrite) {
        coreLock_ = &lock;
        afterWrite_ = std::move(afterWrite);
    }

    // Connects to `displayName`, grabs and starts reading. False when the connection failed or the
    // server refused a grab on the root (another client holds one of the combinations); nothing
    // is then left behind.
    bool start(const std::string& displayName, KeyGrabs grabs);
    // Lets go of every grab (false) or makes them again (true), and returns once the reader has
    // done so; false when the root's grab was refused.
    bool setGrabbing(bool grabbing);
    // New combinations after a keyboard map change; grabbed soon after when grabbing.
    void setGrabs(KeyGrabs grabs);
    // New combinations the core wants: returns once the reader grabs just those, so that a key
    // typed after the caller has moved on (a prompt it shows) meets them.
    void setGrabsNow(KeyGrabs grabs);
    // The focus may have moved to another window (the active window changed): the reader looks
    // soon. Any thread.
    void focusMayHaveMoved();

private:
    struct Command {
        std::optional<bool> grabbing;
        std::optional<KeyGrabs> grabs;
        bool quit = false;
    };
    std::uint64_t send(Command command);
    void commandQueued();
    bool decideHere(const GrabbedPress& press);
    bool askMainThread(const GrabbedPress& press);
    void write(const std::optional<KeyDecision>& decision);
    void serveOnMainThread();

    // Reader thread (and start(), before the thread exists).
    void run();
    void runLoop();
    void handle(xcb_generic_event_t* event);
    void answerPress(const GrabbedPress& press);
    void apply(const Command& command);
    bool grabRoot();
    void ungrabRoot();
    void grabWindow(xcb_window_t window);
    void ungrabWindow(xcb_window_t window);
    void grabAll();
    void ungrabAll();
    void readClientList();
    void updateRootGrab();
    xcb_window_t focusedClient();
    void updateFastGrab();
    void grabFast();
    void collectFastGrab();
    void ungrabFast();
    void handOn(unsigned keycode, std::uint16_t device);
    std::pair<std::uint32_t, std::uint32_t> typeAgain(unsigned keycode, std::uint16_t device);
    void thawAndUngrab(std::uint16_t device);
    void giveBack(unsigned keycode, std::uint16_t device, bool press);
    std::uint32_t typeOn(std::uint16_t device, unsigned keycode, bool press);
    bool deviceHasKeyDown(std::uint16_t device, unsigned keycode);
    void heldKeyReleased(unsigned keycode, std::uint16_t device, std::uint32_t sequence);
    void watchHeldReleases(bool watching);
    void checkHeldKeys(bool releaseAll);
    bool arrowsUp();
    void decided(xcb_window_t client, bool swallowed, bool arrowDown);
    void awaitRelease(bool awaiting);
    void checkArrowsUp();
    void checkRootIsFree();
    void lookForDeviceGrabs();
    bool devicesTaken(const std::vector<xcb_input_xi_passive_grab_device_cookie_t>& cookies);
    void tellDeviceGrab();
    void tellRootTaken();

    EventPump& pump_;
    Decide decide_;
    Tell tell_;
    std::chrono::milliseconds bound_;
    CoreLock* coreLock_ = nullptr;
    std::function<void()> afterWrite_;
    std::atomic<int> commandsWaiting_{0};  // queued and not yet taken by the reader
    int pumpWatch_ = 0;
    int wakeMain_ = -1;    // eventfd: a press waits for the main thread
    int wakeReader_ = -1;  // eventfd: a command waits for the reader
    std::atomic<bool> pressWaiting_{false};
    std::atomic<bool> focusMoved_{false};
    std::thread thread_;

    // Shared, under mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t pressId_ = 0;
    std::optional<GrabbedPress> press_;  // asked and not answered or given up yet
    std::optional<KeyDecision> answer_;
    std::vector<Command> commands_;
    std::uint64_t commandsSent_ = 0;
    std::uint64_t commandsDone_ = 0;
    bool lastGrabResult_ = true;
    bool readerGone_ = false;  // its thread has ended

    // The reader's own; start() sets them up before the thread exists.
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t clientListAtom_ = XCB_ATOM_NONE;
    KeyGrabs grabs_;
    bool grabbing_ = false;
    bool listed_ = false;  // the window manager lists its clients
    bool rootGrabbed_ = false;
    bool focusDirty_ = false;  // the focus may be somewhere else now
    std::set<xcb_window_t> grabbed_;
    bool toldTooSlow_ = false;
    bool toldRootTaken_ = false;
    bool toldDeviceGrab_ = false;  // another program's XInput 2 grab of the arrows was told of
    bool rootTaken_ = false;       // another program holds the arrows on the root

    // The press being answered: where it came from, and so how it is let go of.
    struct Origin {
        bool fast = false;                      // the fast grab's, on an input device
        std::uint16_t device = 0;               // that device
        xcb_window_t client = XCB_WINDOW_NONE;  // a client's grab's: that client
        unsigned keycode = 0;
    };
    Origin origin_;
    std::uint8_t xinputOpcode_ = 0;             // 0: no XInput 2, so no fast grab
    std::uint8_t xinputFirstEvent_ = 0;         // XInput's first event code (its device events)
    std::vector<std::uint16_t> coreKeyboards_;  // XInput 2's master keyboards
    // The server dies of a device floating (Xephyr): no fast grab, the windows' grabs only.
    bool floatingIsUnsafe_ = false;
    bool fastGrabbed_ = false;
    bool awaitingRelease_ = false;  // the core keyboard has an arrow down
    bool inWrite_ = false;          // an answer is being written: replies wait for its flush
    std::vector<xcb_input_xi_passive_grab_device_cookie_t> fastGrabAsked_;  // replies not read
    // Keys handed on while the user holds them: typed down again on their device, until the
    // user's release is heard. `ownRelease`: the sequence number of the release typed before.
    struct Hold {
        unsigned keycode = 0;
        std::uint16_t device = 0;
        std::uint32_t ownRelease = 0;
    };
    std::vector<Hold> holds_;
    bool watchingHeld_ = false;  // every device's raw releases are selected
    // The client the fast grab serves, whose focus changes are heard, and whether another client
    // holds a keyboard grab, as they tell.
    xcb_window_t focusWatched_ = XCB_WINDOW_NONE;
    bool othersGrab_ = false;
    xcb_window_t focusedClient_ = XCB_WINDOW_NONE;  // the grabbed client with the focus
    std::set<xcb_window_t> turning_;                // clients whose last arrow became a click
    // A press typed again by handOn(): the client's grab takes it with a sequence number in this
    // range (of the requests that typed it and thawed the device), and it goes on undecided.
    unsigned handOnKey_ = 0;
    std::uint32_t handOnFirst_ = 0;
    std::uint32_t handOnLast_ = 0;
};

}  // namespace lumart::x11
