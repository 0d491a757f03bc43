// Whether a text field has the keyboard focus in the frontmost application, as the
// Accessibility API tells it. Plain C++; text_focus.mm speaks to the system.
//
// A thread of its own, with its own run loop, holds one AXObserver on the frontmost application
// for kAXFocusedUIElementChangedNotification, re-made each time NSWorkspace says another
// application became active, and writes what each focus change says (the process, whether the
// focused element is a text input: text_input_rule.h) into a TextFocusCache. The key path, in
// the event tap's callback on the main thread, reads that one word and makes no call.
//
// Not the main run loop: reading the focused element's role and whether its value may be set
// are round trips into its application, each waiting up to the messaging timeout when that
// application is frozen, and the main run loop is where the tap's callback runs. Here a frozen
// application holds up only this thread (and only its own answer, which stays what it was).
//
// Without the Accessibility grant, or for an application that answers nothing, the cache stays
// empty for it: its arrows are decided as before. The observer is tried again at the next
// activation, so a grant given meanwhile is used from the next application switch on.
#pragma once

#include <memory>

#include "platform/macos/text_input_rule.h"
#include "platform/platform.h"

namespace lumart::macos {

class FocusedTextWatch {
public:
    FocusedTextWatch();
    // Stops the thread and waits for it: a few messaging timeouts at most, when the application
    // observed is frozen.
    ~FocusedTextWatch();
    FocusedTextWatch(const FocusedTextWatch&) = delete;
    FocusedTextWatch& operator=(const FocusedTextWatch&) = delete;

    // Main thread, once: observes the frontmost application from now on.
    void start();
    // Any thread, no call: what the last focus change of `pid` said, if it is still the
    // application observed.
    TextInputFocus answerFor(ProcessID pid) const { return cache_.answerFor(pid); }

    // The observing thread's state and the system's objects, in text_focus.mm.
    struct Observation;

private:
    TextFocusCache cache_;
    std::unique_ptr<Observation> observation_;
};

}  // namespace lumart::macos
