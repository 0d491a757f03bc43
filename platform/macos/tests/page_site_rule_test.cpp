// Where the site of a browser's page is read in its focused window, as the Accessibility API
// lays out Safari's, Chromium's and Firefox's windows; which applications are asked; and the
// site the key path reads, for the process it was read from and for any other.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/macos/page_site_rule.h"

namespace lumart::macos {
namespace {

// A window's elements by name: each with its role, parent, children and AXURL. Every question
// is counted, as each is a round trip into the browser; a frozen element answers none.
struct FakeTree {
    struct Node {
        std::string role;
        std::string parent;
        std::vector<std::string> children;
        std::optional<std::string> url;
        bool frozen = false;
    };
    std::map<std::string, Node> nodes;
    int questions = 0;
    std::set<std::string> asked;

    struct Up {
        bool answered;
        std::string role;
        std::optional<std::string> parent;
    };
    struct Down {
        bool answered;
        std::string role;
        std::vector<std::string> children;
    };

    // Adds `name` under `parent` (empty for the window).
    FakeTree& add(const std::string& name, const std::string& role, const std::string& parent,
                  std::optional<std::string> url = std::nullopt) {
        nodes[name] = Node{role, parent, {}, std::move(url)};
        if (!parent.empty()) nodes[parent].children.push_back(name);
        return *this;
    }
    Up up(const std::string& name) {
        ++questions;
        asked.insert(name);
        const Node& node = nodes.at(name);
        if (node.frozen) return {false, "", std::nullopt};
        if (node.parent.empty()) return {true, node.role, std::nullopt};
        return {true, node.role, node.parent};
    }
    Down down(const std::string& name) {
        ++questions;
        asked.insert(name);
        const Node& node = nodes.at(name);
        if (node.frozen) return {false, "", {}};
        return {true, node.role, node.children};
    }
    std::optional<std::string> address(const std::string& name) {
        ++questions;
        asked.insert(name);
        return nodes.at(name).url;
    }
};

// Safari: window > split group > tab group > group > scroll area > web area; the address bar
// in the toolbar.
FakeTree safari(const std::string& url) {
    FakeTree tree;
    tree.add("window", "AXWindow", "")
        .add("toolbar", "AXToolbar", "window")
        .add("address bar", "AXTextField", "toolbar")
        .add("split", "AXSplitGroup", "window")
        .add("tabs", "AXTabGroup", "split")
        .add("tab 1", "AXRadioButton", "tabs")
        .add("tab 2", "AXRadioButton", "tabs")
        .add("content", "AXGroup", "tabs")
        .add("scroll", "AXScrollArea", "content")
        .add("page", "AXWebArea", "scroll", url)
        .add("link", "AXLink", "page")
        .add("frame", "AXGroup", "page")
        .add("frame page", "AXWebArea", "frame", "https://ads.example.net/frame")
        .add("frame button", "AXButton", "frame page");
    return tree;
}

// Chromium: the tab strip and toolbar first, a side panel of the browser's own pages, then the
// page; many tabs, each with a title and a close button.
FakeTree chromium(const std::string& url) {
    FakeTree tree;
    tree.add("window", "AXWindow", "").add("view", "AXGroup", "window");
    tree.add("strip", "AXTabGroup", "view");
    for (int tab = 0; tab < 60; ++tab) {
        const std::string name = "tab " + std::to_string(tab);
        tree.add(name, "AXRadioButton", "strip").add(name + " close", "AXButton", name);
    }
    tree.add("toolbar", "AXToolbar", "view")
        .add("omnibox", "AXTextField", "toolbar")
        .add("panels", "AXGroup", "view")
        .add("side panel", "AXWebArea", "panels", "chrome://read-later.top-chrome/")
        .add("contents", "AXGroup", "view")
        .add("web view", "AXGroup", "contents")
        .add("page", "AXWebArea", "web view", url)
        .add("field", "AXTextField", "page");
    return tree;
}

std::optional<std::string> siteIn(FakeTree& tree, std::optional<std::string> focused,
                                  std::optional<std::string> window = std::string("window")) {
    return siteOfFocusedWindow(tree, focused, window);
}

TEST(MacPageSiteRule, TheOutermostPageOfTheFocusedWindowWhereverTheFocusIs) {
    struct Case {
        const char* name;
        FakeTree tree;
        std::optional<std::string> focused;
        std::optional<std::string> site;
    };
    const std::vector<Case> cases = {
        {"Safari, a link of the page focused", safari("https://www.Comic.example/12"), "link",
         "comic.example"},
        {"Safari, the page itself focused", safari("https://comic.example/12"), "page",
         "comic.example"},
        {"Safari, a button in a frame: the page's site, not the frame's",
         safari("https://comic.example/12"), "frame button", "comic.example"},
        {"Safari, the address bar focused", safari("https://comic.example/12"), "address bar",
         "comic.example"},
        {"Safari, nothing focused", safari("https://comic.example/12"), std::nullopt,
         "comic.example"},
        {"Safari, a file's page", safari("file:///Users/u/comic/3.html"), "page",
         "/Users/u/comic/"},
        {"Chromium, a field of the page", chromium("https://reader.example:8443/c/1"), "field",
         "reader.example"},
        {"Chromium, the omnibox: the browser's side panel is passed over",
         chromium("https://reader.example/c/1"), "omnibox", "reader.example"},
        {"Chromium, a new tab: no site", chromium("chrome://newtab/"), "omnibox", std::nullopt},
        {"Chromium, a tab of the strip focused", chromium("https://reader.example/"), "tab 3",
         "reader.example"},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(siteIn(c.tree, c.focused), c.site);
    }
}

TEST(MacPageSiteRule, NoPageNoAddressOrNoAnswerMeansNoSite) {
    // Firefox when its web area tells no address.
    FakeTree firefox = safari("https://comic.example/");
    firefox.nodes["page"].url.reset();
    firefox.nodes["frame page"].url.reset();
    EXPECT_EQ(siteIn(firefox, std::string("link")), std::nullopt);

    // A window with no page at all (a browser's preferences).
    FakeTree settings;
    settings.add("window", "AXWindow", "").add("pane", "AXGroup", "window");
    settings.add("check", "AXCheckBox", "pane");
    EXPECT_EQ(siteIn(settings, std::string("check")), std::nullopt);

    // No focused window, and the focus (if any) in no page.
    FakeTree noWindow = safari("https://comic.example/");
    EXPECT_EQ(siteIn(noWindow, std::string("address bar"), std::nullopt), std::nullopt);
    EXPECT_EQ(siteIn(noWindow, std::nullopt, std::nullopt), std::nullopt);

    // A browser that stops answering halfway: nothing, and nothing more is asked of it.
    FakeTree frozen = chromium("https://reader.example/");
    frozen.nodes["view"].frozen = true;
    EXPECT_EQ(siteIn(frozen, std::string("omnibox")), std::nullopt);
    EXPECT_EQ(frozen.questions, 3);  // the omnibox, the toolbar, then the view that did not answer
}

TEST(MacPageSiteRule, TheSearchAsksNothingOfControlsAndStopsAtABound) {
    // Each of Chromium's sixty tabs is asked once, its close button never.
    FakeTree tree = chromium("https://reader.example/");
    EXPECT_EQ(siteIn(tree, std::string("omnibox")), "reader.example");
    EXPECT_TRUE(tree.asked.count("tab 3"));
    EXPECT_FALSE(tree.asked.count("tab 3 close"));
    EXPECT_FALSE(tree.asked.count("field"));  // nor inside the page once it is found

    // A window far larger than the bound: the search gives up rather than asking on.
    FakeTree huge;
    huge.add("window", "AXWindow", "");
    for (int group = 0; group < kMaxSearched * 2; ++group) {
        huge.add("group " + std::to_string(group), "AXGroup", "window");
    }
    huge.add("page", "AXWebArea", "group " + std::to_string(kMaxSearched * 2 - 1),
             "https://comic.example/");
    EXPECT_EQ(siteIn(huge, std::nullopt), std::nullopt);
    EXPECT_LE(huge.questions, kMaxSearched);
}

TEST(MacPageSiteRule, OnlyBrowsersAreAskedForTheirPage) {
    struct Case {
        const char* bundleIdentifier;
        bool browser;
    };
    const std::vector<Case> cases = {
        {"com.apple.Safari", true},    {"com.apple.SafariTechnologyPreview", true},
        {"org.mozilla.firefox", true}, {"org.mozilla.firefoxdeveloperedition", true},
        {"com.google.Chrome", true},   {"com.microsoft.edgemac", true},
        {"com.apple.Preview", false},  {"com.tinyspeck.slackmacgap", false},
        {"com.apple.safari", false},   {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundleIdentifier);
        EXPECT_EQ(isBrowser(c.bundleIdentifier), c.browser);
    }
}

TEST(MacPageSiteCache, AnswersForTheProcessTheSiteWasReadFromAndNothingForAnyOther) {
    PageSiteCache cache;
    EXPECT_EQ(cache.siteFor(501), std::nullopt);
    cache.store(501, "comic.example");
    EXPECT_EQ(cache.siteFor(501), "comic.example");
    EXPECT_EQ(cache.siteFor(502), std::nullopt);
    EXPECT_EQ(cache.siteFor(0), std::nullopt);
    // A tab switch to a page with no site.
    cache.store(501, std::nullopt);
    EXPECT_EQ(cache.siteFor(501), std::nullopt);
    // Another browser in front.
    cache.store(777, "reader.example");
    EXPECT_EQ(cache.siteFor(777), "reader.example");
    EXPECT_EQ(cache.siteFor(501), std::nullopt);
    cache.store(-1, "reader.example");
    EXPECT_EQ(cache.siteFor(777), std::nullopt);
    cache.store(777, "reader.example");
    cache.forget();
    EXPECT_EQ(cache.siteFor(777), std::nullopt);
}

}  // namespace
}  // namespace lumart::macos
