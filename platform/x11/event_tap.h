// The X11 counterpart of an active session event tap.
//
// Key-downs: synchronous passive grabs of the unmodified Left and Right keys, one per lock variant
// (none, Caps Lock, Num Lock, both), held by the key reader on a thread and a connection of its
// own (see key_reader.h for where the grabs are and how the threads meet). The server freezes the
// keyboard at each press; the reader asks the main thread, where the callback decides. Passing
// replays the press to the focused window as if there had been no grab; swallowing lets go of
// the keyboard at once, so the arrow's release and keys typed meanwhile reach the application,
// and the click that replaces the arrow goes out in the same write. Arrows with Shift, Control,
// Alt or Super are never grabbed, so they pass untouched.
//
// Left-button presses: observed, never held, through the RECORD extension on a connection of
// their own, with the root coordinates the server used, and only while the core needs them (a
// teaching click is awaited) or may soon need them (the status menu is open): while the server
// records, every button press of the desktop reaches its window later (about 0.1 ms here). Our
// own XTest clicks are seen too. Starting to record takes one round trip, on the main thread.
//
// Main thread only, but for the key reader's thread inside it; the callback runs on the main
// thread, from the event pump, or on the key reader's thread while it holds the core lock.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/record.h>

#include "platform/platform.h"
#include "platform/x11/event_conversion.h"
#include "platform/x11/key_reader.h"

namespace lumart::x11 {

class CoreLock;
class EventPump;
class X11Display;

class X11EventTap final : public EventTapHandle {
public:
    X11EventTap(X11Display& display, EventPump& pump, EventMask mask, EventTapCallback callback,
                void* userInfo);
    ~X11EventTap() override;
    X11EventTap(const X11EventTap&) = delete;
    X11EventTap& operator=(const X11EventTap&) = delete;

    // Makes the grabs and checks that presses can be recorded. False when the server refused
    // either (another client holds one of the key grabs, or RECORD is missing); nothing is then
    // left behind.
    bool start();
    // Disabled, the grabs are let go (nothing is frozen for us) and presses are not recorded.
    void setEnabled(bool enabled);
    // Enabled and, for the keys, holding its grabs (which the server may refuse when the tap is
    // switched on again, or drop with a keyboard map change).
    bool isEnabled() const;
    // Presses are recorded while they are needed and the tap is enabled, and handed on while
    // they are needed. Once this returns true for a press, every later press is seen.
    void setMouseDownsNeeded(bool needed);
    // While they may soon be needed (the status menu is open, and a teaching may be picked in
    // it), presses are recorded already, and dropped: when the teaching is picked, the first
    // click after it is seen however soon it comes, with no recording to start in between.
    void setMouseDownsExpected(bool expected);
    // Until the tap's source is on the main loop, presses are passed without asking.
    void attachToMainLoop() { attached_ = true; }

    // Work around each key's callback: `before` runs just before it, `after` right after it,
    // given the input that the reader is to post with a swallowed key's release of the keyboard.
    using AfterKey = std::function<void(std::vector<FakeInput>&)>;
    void setAroundKeys(std::function<void()> before, AfterKey after) {
        beforeKey_ = std::move(before);
        afterKey_ = std::move(after);
    }
    // Where a diagnostic line goes (stderr by default), called from the key reader's thread; and
    // how long a press waits for the callback. Both before start().
    void setTell(KeyReader::Tell tell) { tell_ = std::move(tell); }
    void setAnswerBound(std::chrono::milliseconds bound) { bound_ = bound; }
    // Keys are decided on the key reader's thread while it holds `lock`, and `afterWrite` runs
    // there once each answer is written (see key_reader.h). Before start().
    void decideKeysUnder(CoreLock& lock, std::function<void()> afterWrite) {
        coreLock_ = &lock;
        afterWrite_ = std::move(afterWrite);
    }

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
    Event* deliver(Event& event);

    X11Display& display_;
    EventPump& pump_;
    EventMask mask_;
    EventTapCallback callback_;
    void* userInfo_;
    std::function<void()> beforeKey_;
    AfterKey afterKey_;
    KeyReader::Tell tell_;
    std::chrono::milliseconds bound_ = KeyReader::kAnswerBound;
    CoreLock* coreLock_ = nullptr;
    std::function<void()> afterWrite_;
    std::unique_ptr<KeyReader> reader_;
    bool enabled_ = true;
    bool mouseDownsNeeded_ = false;
    bool mouseDownsExpected_ = false;
    bool attached_ = false;
    bool grabbed_ = false;
    ArrowKeys arrows_;
    ModifierBits modifiers_;

    struct RecordedPress {
        int rootX = 0;
        int rootY = 0;
        unsigned state = 0;
    };
    Display* recordDisplay_ = nullptr;
    XRecordContext recordContext_ = 0;
    int recordWatch_ = 0;
    std::vector<RecordedPress> recorded_;
    bool delivering_ = false;
};

}  // namespace lumart::x11
