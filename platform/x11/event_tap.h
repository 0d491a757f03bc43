// The watch over the arrows on X11, and the pointer: the backend's Input.
//
// Key-downs: synchronous passive grabs of the unmodified Left and Right keys, one per lock variant
// (none, Caps Lock, Num Lock, both), held by the key reader on a thread and a connection of its
// own (see key_reader.h for where the grabs are and how the threads meet). The server freezes the
// keyboard at each press; the press becomes the core's ArrowKeyDown and the core's handler
// decides, on the key reader's thread under the core lock, or on the main thread when there is
// none. Passing replays the press to the focused window as if there had been no grab; a decision
// that clicks lets go of the keyboard at once, so the arrow's release and keys typed meanwhile
// reach the application, and the XTest click goes out in the same write. Arrows with Shift,
// Control, Alt or Super are never grabbed, so they pass untouched.
//
// Left-button presses: observed, never held, through the RECORD extension on a connection of
// their own, with the root coordinates the server used, and only while the core needs them (a
// teaching click is awaited) or may soon need them (the status menu is open): while the server
// records, every button press of the desktop reaches its window later (about 0.1 ms here). Our
// own XTest clicks are seen too. Starting to record takes one round trip, on the main thread.
//
// Main thread only, but for the key reader's thread inside it; the handler runs on the main
// thread, from the event pump, or on the key reader's thread while it holds the core lock.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/record.h>

#include "platform/platform.h"
#include "platform/x11/clicks.h"
#include "platform/x11/event_conversion.h"
#include "platform/x11/key_reader.h"

namespace lumart::x11 {

class CoreLock;
class EventPump;
class X11Display;
class X11ArrowWatch;

class X11Input final : public Input {
public:
    X11Input(X11Display& display, EventPump& pump);
    ~X11Input() override;
    X11Input(const X11Input&) = delete;
    X11Input& operator=(const X11Input&) = delete;

    // Makes the grabs and checks that presses can be recorded; nullptr when the server refused
    // either (another client holds one of the key grabs, or RECORD is missing), with nothing
    // left behind.
    std::unique_ptr<ArrowWatch> watchArrows(InputHandler& handler) override;
    // XQueryPointer on the root; nothing when the pointer is on another screen of the display.
    std::optional<Point> currentPointerLocation() override;
    // An XTest motion on the main connection.
    void movePointer(Point point) override;

    // Keys are decided on the key reader's thread while it holds `lock` (see core_lock.h), and
    // `afterWrite` runs there, still holding it, once each answer is written: the main queue's
    // delayed work asked for by the decision is set going then. For watches made after.
    void decideKeysUnder(CoreLock& lock, std::function<void()> afterWrite) {
        coreLock_ = &lock;
        afterWrite_ = std::move(afterWrite);
    }
    // The active window changed: every watch's key grabs follow the focus, and once the event
    // has been handled, a watch's core hears of another application in front (FrontmostChanged).
    void activeWindowChanged();
    // Names the frontmost application (its WM_CLASS class), for activeWindowChanged() to tell a
    // change of application from another window of the same. Without it the core is not told.
    void nameFrontmostWith(std::function<std::optional<std::string>()> name);
    // What the core's wanted arrows hang on changed within the frontmost application (a text
    // field took or lost the focus): each watch's core is asked again, as for another
    // application in front. Main thread.
    void askAgainWhichArrows();
    // The status menu opened or closed: a teaching may be picked in it (see
    // X11ArrowWatch::setMouseDownsExpected).
    void statusMenuOpenChanged(bool open);
    // Where a diagnostic line goes (stderr by default), called from the key reader's thread; and
    // how long a press waits for its decision. For watches made after.
    void setTell(KeyReader::Tell tell) { tell_ = std::move(tell); }
    void setAnswerBound(std::chrono::milliseconds bound) { bound_ = bound; }

private:
    friend class X11ArrowWatch;
    bool dispatch(XEvent& event);

    X11Display& display_;
    EventPump& pump_;
    XTestPointer pointer_;
    CoreLock* coreLock_ = nullptr;
    std::function<void()> afterWrite_;
    KeyReader::Tell tell_;
    std::chrono::milliseconds bound_ = KeyReader::kAnswerBound;
    std::vector<X11ArrowWatch*> watches_;  // live watches, in creation order
    void tellFrontmost();
    std::function<std::optional<std::string>()> frontmostName_;
    std::optional<std::optional<std::string>> frontmost_;  // the last one named
    int frontmostWake_ = -1;                               // eventfd: the active window changed
    int frontmostWatch_ = 0;
    bool frontmostMayHaveChanged_ = false;
};

class X11ArrowWatch final : public ArrowWatch {
public:
    X11ArrowWatch(X11Input& input, InputHandler& handler);
    ~X11ArrowWatch() override;
    X11ArrowWatch(const X11ArrowWatch&) = delete;
    X11ArrowWatch& operator=(const X11ArrowWatch&) = delete;

    // Makes the grabs and checks that presses can be recorded. False when the server refused
    // either; nothing is then left behind.
    bool start();
    // Off, the grabs are let go (nothing is frozen for us) and presses are not recorded.
    void setOn(bool on) override;
    // On and holding its grabs (which the server may refuse when the watch is switched on again,
    // or drop with a keyboard map change).
    bool isOn() override;
    // Presses are recorded while they are needed and the watch is on, and handed on while they
    // are needed. Once this returns with true for a press, every later press is seen.
    void watchLeftClicks(bool needed) override;
    // Only the arrows the core wants for the frontmost application are grabbed (both until it
    // first says): one it never turns into a click then reaches the window as if there were no
    // agent, held and repeating as the user types it.
    void wantArrows(WantedArrows wanted) override;
    // The frontmost application changed: the core is told, and says which arrows it wants there.
    void frontmostChanged();

    // While they may soon be needed (the status menu is open, and a teaching may be picked in
    // it), presses are recorded already, and dropped: when the teaching is picked, the first
    // click after it is seen however soon it comes, with no recording to start in between.
    void setMouseDownsExpected(bool expected);
    // A native event from the main connection; true when it was ours.
    bool handleEvent(XEvent& event);
    // The active window changed: the key grabs follow the focus (see key_reader.h).
    void focusMayHaveMoved() {
        if (reader_) reader_->focusMayHaveMoved();
    }

private:
    bool grabKeys();
    void ungrabKeys();
    void readKeyboardMap();
    KeyGrabs keyGrabs() const;
    void tellKeysHeldElsewhere();
    KeyDecision decideKey(const GrabbedPress& press);
    bool recordsMouseDowns() const;
    // Starts or stops recording to match what is wanted now.
    void updateRecording();
    bool startRecording();
    void stopRecording();
    void processRecordedEvents();
    static void recordCallback(XPointer closure, XRecordInterceptData* data);

    X11Input& input_;
    X11Display& display_;
    EventPump& pump_;
    InputHandler& handler_;
    std::unique_ptr<KeyReader> reader_;
    bool on_ = true;
    bool mouseDownsNeeded_ = false;
    bool mouseDownsExpected_ = false;
    bool grabbed_ = false;
    ArrowKeys arrows_;
    ModifierBits modifiers_;
    WantedArrows wanted_{true, true};

    struct RecordedPress {
        int rootX = 0;
        int rootY = 0;
    };
    Display* recordDisplay_ = nullptr;
    XRecordContext recordContext_ = 0;
    int recordWatch_ = 0;
    std::vector<RecordedPress> recorded_;
    bool delivering_ = false;
};

}  // namespace lumart::x11
