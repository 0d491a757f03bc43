// Whether a text field has the keyboard focus, as the accessibility bus (AT-SPI) tells it.
//
// A thread of its own listens to the bus's focus events on a GLib context of its own, and writes
// what each says (the focused accessible's process, whether it is a text input) into a
// TextFocusCache that the key path reads under the core lock without a call. Nothing of the bus
// is touched on the main thread or on the key reader's: asking the focused accessible its role
// and states is a call into its application, which may be frozen, so it is made only here, with
// a short timeout, and a frozen application holds up nothing but this thread.
//
// The same events tell which web page a browser shows: the focus moves into the page of the tab
// switched to (chromium), a page loaded in the tab in front says so, and a browser's window
// changes its name with the page in front (firefox's tab switch moves no focus). The page's address
// (chromium's document attribute "URI", firefox's "DocURL") is read here too, and its site kept in
// a PageSiteCache.
//
// Where the session's accessibility bus is off (org.a11y.Status IsEnabled false), most
// toolkits keep their widgets off it: the agent says once on standard error how to turn it on,
// and goes on listening for those that are there. Applications not on the bus at all (Motif's,
// xpdf's) never fill the cache: their arrows are decided as before.
#pragma once

#include <functional>
#include <thread>

#include "platform/x11/text_input_rule.h"

namespace lumart::x11 {

class AccessibleFocusWatch {
public:
    AccessibleFocusWatch(TextFocusCache& cache, PageSiteCache& sites)
        : cache_(cache), sites_(sites) {}
    AccessibleFocusWatch(const AccessibleFocusWatch&) = delete;
    AccessibleFocusWatch& operator=(const AccessibleFocusWatch&) = delete;
    // The thread is left running: it ends with the process (the agent leaves by _exit).
    ~AccessibleFocusWatch();

    // Starts listening. `changed` runs on the listening thread after each change of what the
    // cache answers; it must only wake the main thread. False when built without AT-SPI.
    bool start(std::function<void()> changed);
    // With --verbose: each change of what the cache answers, said on standard error from the
    // listening thread. Before start().
    void tellChanges(bool tell) { tell_ = tell; }
    // The program named at the head of each line said on standard error. Before start().
    void sayAs(const char* program) { program_ = program; }

    // The listening thread's side, public for the bus's C callbacks.
    void focusEvent(const char* type, void* source, int gained);
    void documentLoaded(void* source);
    void nameChanged(void* source);

private:
    void run();
    // Reads the site of the web page holding `accessible` (a page, or something inside one) and
    // keeps it as what its browser shows; accessibles outside every page change nothing.
    void notePage(void* accessible, ProcessID pid);

    TextFocusCache& cache_;
    PageSiteCache& sites_;
    std::function<void()> changed_;
    bool tell_ = false;
    const char* program_ = "lumart-yon";
    std::thread thread_;
    void* focused_ = nullptr;  // the accessible last seen gaining the focus (a reference held)
    ProcessID ownPid_ = 0;
    ProcessID focusedPid_ = 0;
    bool focusedIsText_ = false;
};

}  // namespace lumart::x11
