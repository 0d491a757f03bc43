// The site a browser's page is keyed by, from what a desktop tells of it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/shared/page_site.h"

namespace lumart {
namespace {

TEST(PageSite, TheHostOfAnAddressIsItsSite) {
    struct Case {
        const char* address;
        std::optional<std::string> site;
    };
    const std::vector<Case> cases = {
        {"http://localhost:8000/", "localhost"},
        {"http://127.0.0.1:8000/b.html", "127.0.0.1"},
        {"https://www.Example.COM/comic/12?page=3#top", "example.com"},
        {"https://example.com.", "example.com"},
        {"HTTPS://user:secret@comics.example.org:443/x", "comics.example.org"},
        {"http://[::1]:8000/", "[::1]"},
        {"file:///home/u/comic/3.html", "/home/u/comic/"},
        {"file:///home/u/comic/3.html?x=/y", "/home/u/comic/"},
        {"about:blank", std::nullopt},
        {"chrome://newtab/", std::nullopt},
        {"data:text/html,<p>x</p>", std::nullopt},
        {"javascript:void(0)", std::nullopt},
        {"http:///nohost", std::nullopt},
        {"", std::nullopt},
        {"not an address", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(siteOfAddress(c.address), c.site);
    }
}

// Titles change with every page turned; what stays is the site's own name.
TEST(PageSite, AWindowTitleGivesItsStablePartWithoutTheBrowserOrThePage) {
    struct Case {
        const char* title;
        std::optional<std::string> site;
    };
    const std::vector<Case> cases = {
        {"Chapter 12 – Some Comic - Chromium", "Some Comic"},
        {"Chapter 13 – Some Comic - Chromium", "Some Comic"},
        {"Page 4 of 20 | Reader — Mozilla Firefox", "Reader"},
        {"Comic 1204 - Chromium", "Comic"},
        {"Untitled - Chromium", "Untitled"},
        {"12 - Chromium", std::nullopt},
        {"Chromium", std::nullopt},
        {"Some Comic - a text editor", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(siteOfTitle(c.title, {" - Chromium", " — Mozilla Firefox"}), c.site);
    }
}

TEST(PageSite, APageIsInFrontWhenItsWindowIsNamedAfterIt) {
    struct Case {
        const char* page;
        const char* window;
        bool inFront;
    };
    const Case cases[] = {
        {"Chapter 3 - Some Comic", "Chapter 3 - Some Comic - Chromium", true},
        {"B sayfası", "B sayfası — Mozilla Firefox", true},
        {"A sayfası", "B sayfası — Mozilla Firefox", false},  // the tab just left
        {"A", "B - Chromium", false},
        {"", "B - Chromium", true},  // a page with no title says nothing
        {"A sayfası", "", true},     // nor does a window with no name
        {"Chapter 3", "Chapter 30 - Chromium", false},
        {"Chapter 3", "Chapter 3", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pageIsInFront(c.page, c.window), c.inFront) << c.page << " in " << c.window;
    }
}

}  // namespace
}  // namespace lumart
