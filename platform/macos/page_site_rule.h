// Which applications are asked for the page they show, where in a browser's focused window the
// page's address is read, and the site the key path reads. Plain C++: text_focus.mm walks the
// Accessibility API's elements through a tree of its own (AXTree) on the focus watch's thread.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/macos/text_input_rule.h"
#include "platform/platform.h"
#include "platform/shared/page_site.h"

namespace lumart::macos {

inline constexpr std::string_view kWindowRole = "AXWindow";
inline constexpr std::string_view kApplicationRole = "AXApplication";

// The browsers whose web pages say their address as the AXURL of their AXWebArea: Safari's,
// Chromium's (once asked through AXManualAccessibility) and Firefox's.
inline bool isBrowser(std::string_view bundleIdentifier) {
    static constexpr std::string_view kBrowsers[] = {
        "com.apple.Safari", "com.apple.SafariTechnologyPreview", "org.mozilla.firefox",
        "org.mozilla.firefoxdeveloperedition", "org.mozilla.nightly"};
    if (isChromiumBrowser(bundleIdentifier)) return true;
    for (const auto browser : kBrowsers) {
        if (bundleIdentifier == browser) return true;
    }
    return false;
}

// Controls and text hold no web page: the search for one does not ask for their children (a
// tab strip's tabs, a toolbar's buttons), each a round trip.
inline bool mayHoldPage(std::string_view role) {
    static constexpr std::string_view kLeaves[] = {
        "AXButton",         "AXCheckBox", "AXRadioButton", "AXPopUpButton",        "AXMenuButton",
        "AXTextField",      "AXTextArea", "AXComboBox",    "AXStaticText",         "AXImage",
        "AXToolbar",        "AXMenuBar",  "AXMenu",        "AXScrollBar",          "AXSlider",
        "AXValueIndicator", "AXLink",     "AXIncrementor", "AXDisclosureTriangle",
    };
    for (const auto leaf : kLeaves) {
        if (role == leaf) return false;
    }
    return true;
}

// How far the search goes: the ancestors of the focused element up to its window, then the
// focused window's elements, breadth first, each a round trip into a browser that may answer
// slowly.
inline constexpr int kMaxAncestors = 40;
inline constexpr int kMaxSearched = 400;
inline constexpr int kMaxDepth = 40;

// The site of the page the focused window of a browser shows, from the AXURL of its web area:
//  - the focused element's own web area first, the outermost when it lies in a frame (a frame's
//    address is not the page's), walking up from the focus to its window;
//  - else (the focus in the address bar, the tab strip, nowhere) the first web area of the
//    focused window, breadth first, not looking inside controls or inside a web area;
//  - a web area whose address has no site (a new tab, the browser's own pages, a side panel
//    of them) is passed over for the next one.
// Nothing when there is no page, or when a question goes unanswered: nothing more is asked of
// a browser that did not answer in time.
//
// `Tree` answers, each with one round trip:
//   up(e)      -> {answered, role, parent (optional Element)}
//   down(e)    -> {answered, role, children (vector of Element)}
//   address(e) -> the AXURL as text, if any
template <class Tree, class Element>
std::optional<std::string> siteOfFocusedWindow(Tree& tree, const std::optional<Element>& focused,
                                               const std::optional<Element>& window) {
    auto siteOf = [&](const Element& webArea) -> std::optional<std::string> {
        const std::optional<std::string> address = tree.address(webArea);
        if (!address) return std::nullopt;
        return siteOfAddress(*address);
    };

    if (focused) {
        std::vector<Element> webAreas;  // innermost first
        std::optional<Element> element = focused;
        for (int step = 0; element && step < kMaxAncestors; ++step) {
            auto up = tree.up(*element);
            if (!up.answered) return std::nullopt;
            if (up.role == kWebAreaRole) webAreas.push_back(*element);
            if (up.role == kWindowRole || up.role == kApplicationRole) break;
            element = std::move(up.parent);
        }
        for (auto area = webAreas.rbegin(); area != webAreas.rend(); ++area) {
            if (auto site = siteOf(*area)) return site;
        }
    }

    if (!window) return std::nullopt;
    std::deque<std::pair<Element, int>> queue;
    queue.emplace_back(*window, 0);
    for (int searched = 0; !queue.empty() && searched < kMaxSearched; ++searched) {
        auto [element, depth] = std::move(queue.front());
        queue.pop_front();
        auto down = tree.down(element);
        if (!down.answered) return std::nullopt;
        if (down.role == kWebAreaRole) {
            if (auto site = siteOf(element)) return site;
            continue;
        }
        if (!mayHoldPage(down.role) || depth + 1 > kMaxDepth) continue;
        for (auto& child : down.children)
            queue.emplace_back(std::move(child), depth + 1);
    }
    return std::nullopt;
}

// The site the focused window of the frontmost browser last showed. Written by the focus
// watch's thread after each reading, read by the key path on the main thread: the mutex is held
// only to move or copy one short string, never across a call into another application, so the
// key path waits for nothing the browser does.
class PageSiteCache {
public:
    // `pid` 0 or less: nothing is known.
    void store(ProcessID pid, std::optional<std::string> site) {
        if (pid <= 0) site.reset();
        std::optional<std::string> old;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pid_ = pid > 0 ? pid : 0;
            old = std::exchange(site_, std::move(site));
        }
    }
    void forget() { store(0, std::nullopt); }
    // The site for the process it was read from; nothing for any other.
    std::optional<std::string> siteFor(ProcessID pid) const {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pid <= 0 || pid != pid_) return std::nullopt;
        return site_;
    }

private:
    mutable std::mutex mutex_;
    ProcessID pid_ = 0;
    std::optional<std::string> site_;
};

}  // namespace lumart::macos
