// What makes the accessible that has the keyboard focus a field the user types into, and the
// answer the key path reads: pure values, no bus, no X connection (text_focus.h fills them).
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/shared/text_focus_cache.h"

namespace lumart::x11 {

// The roles that are text inputs when they take typed text; the rest are `other`.
enum class AccessibleRole { entry, text, passwordText, spinButton, comboBox, terminal, other };

// What the accessibility bus says of the focused accessible.
struct AccessibleFacts {
    AccessibleRole role = AccessibleRole::other;
    bool editableState = false;          // the EDITABLE state
    bool readOnlyState = false;          // the READ_ONLY state
    bool editableTextInterface = false;  // it implements EditableText
};

// Editable by its state, or by a text role together with the EditableText interface, and not
// read-only: how evince's and qpdfview's page-number boxes and the browsers' fields say it,
// while a page, a read-only document view or a button says no.
bool isTextInput(const AccessibleFacts& facts);

// The site of the page each browser showed last in its active tab, as the accessibility bus
// told it (page_site.h). Written by the thread that listens to the bus, read by the key path
// under the core lock: the lock here is held only to copy a short text, never over a call, so
// the key path waits on no application.
class PageSiteCache {
public:
    // True when that changes what answerFor(pid) gives. Nothing: `pid` shows no page the bus
    // names (or has gone).
    bool store(ProcessID pid, std::optional<std::string> site);
    std::optional<std::string> answerFor(ProcessID pid) const;

private:
    mutable std::mutex mutex_;
    std::map<ProcessID, std::string> sites_;
};

}  // namespace lumart::x11
