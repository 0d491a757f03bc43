// The site of a web page as the core keys a browser's profiles by it: pure rules over the texts
// a desktop tells of the page (its address, else its window's title). OS-free; a backend that
// hears of a browser's page passes what it hears through here before the core sees it.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace lumart {

// The site of a page's address: its host in lower case, without a leading "www." and without
// the user, the port, the path or the query ("https://www.Example.com:8080/a?b" is
// "example.com"); for a file's address the folder it lies in ("file:///home/u/comic/3.html" is
// "/home/u/comic/"). Nothing for an address with no host (about:blank, a browser's own pages
// such as chrome://newtab, data: and javascript: addresses) or one that is not an address.
std::optional<std::string> siteOfAddress(std::string_view address);

// The site of a page told only by its browser window's title ("Chapter 12 – Some Comic -
// Chromium"): the browser's own suffix is taken off, then of what remains the last part after a
// " - ", " – ", " — ", " | " or " · " (sites end their titles with their name), with runs of
// digits (page and chapter numbers) taken out and spaces trimmed. Nothing when the title is not
// the browser's (no suffix among `suffixes`), or nothing is left.
std::optional<std::string> siteOfTitle(std::string_view title,
                                       std::initializer_list<std::string_view> suffixes);

// Whether a page whose document is named `pageName` (its title) is the one its browser window,
// named `windowName`, has in front: a browser names its window after the page in front ("Page
// title - Chromium", "Page title — Mozilla Firefox"). Right after a tab switch a browser can
// still tell of the tab left behind (a focus inside it, its document still showing); such a page
// is not the one in front. True when either name is empty (a page with no title, a window that
// tells no name): nothing then says otherwise.
bool pageIsInFront(std::string_view pageName, std::string_view windowName);

}  // namespace lumart
