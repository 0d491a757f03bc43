// Whether a text field has the keyboard focus in the frontmost application, and for a browser
// the site of the page its focused window shows, as the Accessibility API tells them. Plain
// C++; text_focus.mm speaks to the system.
//
// A thread of its own, with its own run loop, holds one AXObserver on the frontmost application
// for kAXFocusedUIElementChangedNotification, re-made each time NSWorkspace says another
// application became active, and writes what each focus change says (the process, whether the
// focused element is a text input: text_input_rule.h) into a TextFocusCache. The key path, in
// the event tap's callback on the main thread, reads that one word and makes no call.
//
// For a browser (page_site_rule.h) the same observer also hears of the focused window changing,
// a title changing (another tab, a page followed) and a page done loading; at each of these and
// each focus change the thread reads the AXURL of the focused window's web page, turns it into a
// site with the rule every backend shares (platform/shared/page_site.h) and keeps it in a
// PageSiteCache, which the key path copies from under a mutex held for that copy alone. A site
// that changes needs no word to the core: the tap sees every arrow, and the core asks for the
// site at each arrow of a browser that has a site's profile.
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
#include <optional>
#include <string>

#include "platform/macos/page_site_rule.h"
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
    // Any thread, no call into the browser: the site its focused window showed when last read,
    // if `pid` is still the browser observed.
    std::optional<std::string> siteFor(ProcessID pid) const { return sites_.siteFor(pid); }

    // The observing thread's state and the system's objects, in text_focus.mm.
    struct Observation;

private:
    TextFocusCache cache_;
    PageSiteCache sites_;
    std::unique_ptr<Observation> observation_;
};

}  // namespace lumart::macos
