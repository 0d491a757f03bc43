// Whether a text field has the keyboard focus, per process, kept by a thread of its own so that
// the key path only reads what it last heard.
//
// Two sources, both heard on the watch's thread, never asked while a key waits:
// - UI Automation's focus events (IUIAutomation::AddFocusChangedEventHandler, the thread in the
//   multithreaded apartment), with a cache request for the element's control type, its value
//   pattern's read-only flag and its process, so that the handler asks the application nothing
//   more. An edit or a document that takes text, not read-only, is a text field; any other
//   element is not. UI Automation sees inside programs that draw their own controls (browsers,
//   Qt, Electron) as well as standard ones.
// - Where UI Automation gives no events (not registered, or Wine's partial one), the focus events
//   of windows (EVENT_OBJECT_FOCUS, WINEVENT_OUTOFCONTEXT), answered from what the system itself
//   keeps: the focused window's class (the standard edit and rich edit controls), its
//   ES_READONLY style, and GetGUIThreadInfo's caret (a blinking caret in the focused window is
//   a place being typed in). A focused window of another kind says nothing: unknown.
// Calling UI Automation from the low-level hook would make the key wait on another application;
// nothing here is called there. A process whose focus was never heard of is unknown.
//
// With LUMART_TEST_SWITCHES=1 at start, the watch's message-only window answers the registered
// message "LumartYon.TestTextFocus" (sent with the process id in wParam) with 0 unknown, 1 no,
// 2 yes: the end-to-end tests wait for the watch to have heard of a focus change before they
// press a key.
//
// The same thread keeps the site of the page each browser shows (page_sites.h), from the
// foreground's events and the title changes of the browser in front, asking UI Automation when
// it is there. With the test switches its window also answers "LumartYon.TestPageSite" (the
// process id in wParam, a global atom naming a site in lParam) with 0 when no site is known for
// the process, 1 for another site, 2 for that one.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/page_sites.h"

namespace lumart::win32 {

// The window classes of the standard edit controls, which take text unless read-only.
bool isEditClass(const wchar_t* className);

class TextFocusWatch {
public:
    TextFocusWatch();
    ~TextFocusWatch();
    TextFocusWatch(const TextFocusWatch&) = delete;
    TextFocusWatch& operator=(const TextFocusWatch&) = delete;

    // Any thread: the last answer heard for process `pid`.
    TextInputFocus focusIn(DWORD pid) const;
    // Any thread: the site of the page the browser `pid` was last heard to show.
    std::optional<std::string> siteFor(DWORD pid) const { return sites_.siteFor(pid); }
    // Whether UI Automation's focus events are coming (else only the windows' events).
    bool automationListening() const { return automation_.load(); }

    // Told by either source; public for the UI Automation handler.
    void heard(DWORD pid, TextInputFocus focus);

private:
    void run();
    bool listenToAutomation();
    void stopAutomation();
    void windowFocused(HWND window);
    void lookAtPage(HWND window);
    static void CALLBACK pageEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object,
                                   LONG child, DWORD thread, DWORD time);
    static void CALLBACK focusEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object,
                                    LONG child, DWORD thread, DWORD time);
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    mutable std::mutex mutex_;
    DWORD pid_ = 0;
    TextInputFocus focus_ = TextInputFocus::unknown;
    std::atomic<bool> automation_{false};
    DWORD ownPID_;
    DWORD threadId_ = 0;
    HANDLE started_ = nullptr;
    std::thread thread_;
    void* automationObject_ = nullptr;  // IUIAutomation, on the watch's thread only
    void* handler_ = nullptr;           // the focus handler, likewise
    PageSites sites_;
    // The title changes of the browser in front, on the watch's thread only.
    HWINEVENTHOOK titleHook_ = nullptr;
    DWORD titledBrowser_ = 0;
    static TextFocusWatch* current_;
};

}  // namespace lumart::win32
