// The site of the page each browser shows in its active tab, from what the focus watch's thread
// (text_focus.h) last heard and what the system itself keeps, so that the key path never calls
// into a browser.
//
// A browser is known by its executable (chrome.exe, msedge.exe, firefox.exe, brave.exe,
// vivaldi.exe, opera.exe, chromium.exe, as the workspace names applications). The watch's thread
// looks at it when one of its top-level windows comes to the front (EVENT_SYSTEM_FOREGROUND) and
// when the title of that window changes (EVENT_OBJECT_NAMECHANGE, heard from the browser in front
// only): browsers retitle their window at each tab switch, each page loaded and each page's own
// change.
//
// Where UI Automation answers, the site is that of the address of the page's document: the first
// document element on screen in the window (Chromium keeps only the active tab's document in its
// tree; Firefox keeps every tab's, the hidden ones off screen), whose Value pattern holds the
// page's full address. The address bar is not read: while the user types in it its value is the
// text typed, not the page shown, and browsers show it shortened (no scheme, sometimes the host
// alone). The look runs on the watch's thread; a frozen browser holds up only that thread.
//
// Where UI Automation is missing (Wine) or shows the window no document, the site is the stable
// part of the window's title (siteOfTitle), read when asked: the title of another process's
// window is kept by the system (InternalGetWindowText sends the browser nothing), so it is
// current even where no NAMECHANGE comes (Wine 8 sends none for a retitled window).
//
// Nothing needs telling the core when a site changes: the keyboard hook sees every arrow and the
// core asks for the site of the application in front at each one (wantArrows is not heeded).
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <windows.h>

namespace lumart::win32 {

// Whether an application, by its bundle identifier ("chrome.exe"), is a browser.
bool isBrowserIdentifier(std::string_view bundleIdentifier);
// The site of a browser window's title (UTF-8), by the shared title rule and the suffixes the
// browsers put on Windows ("Sayfa 3 - Example Site - Google Chrome" is "Example Site").
std::optional<std::string> siteOfBrowserTitle(std::string_view title);

class PageSites {
public:
    // Any thread: the site of the page the browser `pid` shows, from the address last heard or
    // the title of its window last in front; nothing for a process not known as a browser.
    std::optional<std::string> siteFor(DWORD pid) const;

    // The watch's thread. `window` came to the front or was retitled; `automation` is the
    // watch's IUIAutomation, or nullptr. Returns the browser process whose window it is, or 0.
    DWORD look(HWND window, void* automation);

private:
    struct Seen {
        HWND window = nullptr;  // the browser's top-level window last in front
        bool fromAddress = false;
        std::optional<std::string> addressSite;  // while fromAddress
    };

    mutable std::mutex mutex_;
    std::map<DWORD, Seen> seen_;
};

}  // namespace lumart::win32
