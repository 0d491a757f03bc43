// The accessibility bus's answers for the Wayland drivers: which process has a text field
// focused, and which site each browser shows. The bus does not depend on the display server:
// GTK and Qt applications under Wayland are on it as under X11, and the process of the focused
// window (sway's tree, the GNOME extension's focused window) is the process of its AT-SPI
// application. The X11 backend's listener (platform/x11/text_focus.h) fills the caches on a
// thread of its own; the main thread hears through an eventfd that an answer changed, and the
// driver has the core say again which arrows it wants. The key path reads the caches without a
// call.
#pragma once

#include <functional>
#include <memory>

#include "platform/x11/text_input_rule.h"

class QSocketNotifier;

namespace lumart::wayland {

class AccessibleFocus {
public:
    AccessibleFocus();
    ~AccessibleFocus();
    AccessibleFocus(const AccessibleFocus&) = delete;
    AccessibleFocus& operator=(const AccessibleFocus&) = delete;

    // Starts the listening thread. `changed` runs on the main thread (from its event loop) after
    // an answer changed. With `verbose`, each change is said on standard error.
    void start(bool verbose, std::function<void()> changed);

    // What the key path reads, under the core lock, without a call.
    TextInputFocus textInputFocus(ProcessID pid) const { return text_.answerFor(pid); }
    std::optional<std::string> pageSite(ProcessID pid) const { return sites_.answerFor(pid); }

private:
    TextFocusCache text_;
    x11::PageSiteCache sites_;
    struct Listening;
    std::unique_ptr<Listening> listening_;
};

}  // namespace lumart::wayland
