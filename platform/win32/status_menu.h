// The status menu as a notification-area icon (Shell_NotifyIconW, version 4), the book we draw,
// with a popup menu drawn from the core's model.
//
// The icon belongs to a hidden top-level window of ours (a message-only window would miss the
// shell's "TaskbarCreated" broadcast, after which the icon is added again). The menu opens at
// the point the shell gives on WM_CONTEXTMENU (one right-click sends button-down, button-up and
// then that, so it is the only one acted on) and on a left click or the keyboard's select. Each
// time, the core is asked for the model first and the popup is built from it, so the titles
// and enabled states shown are the ones of that moment. Picking an enabled entry tells the core
// its action once the menu has closed. An entry with a key equivalent shows "Ctrl+<letter>",
// which picks it while the menu is open.
//
// The window also takes a request to quit from outside, as if the quit entry were picked: its
// WM_CLOSE (taskkill without /F) and the registered message "LumartYon.Quit" (the installer
// sends it to the running agent before it replaces the program, and waits for the window to
// go). Quitting takes the icon out of the notification area first (removeIcon), so no dead
// icon is left until the pointer passes over it. Main thread only.
#pragma once

#include <string>
#include <string_view>

#include <windows.h>

#include "platform/platform.h"

namespace lumart::win32 {

class Win32StatusMenu final : public StatusMenu {
public:
    Win32StatusMenu();
    ~Win32StatusMenu() override;
    Win32StatusMenu(const Win32StatusMenu&) = delete;
    Win32StatusMenu& operator=(const Win32StatusMenu&) = delete;

    bool show(std::string_view name, const MenuModel& model, MenuEvents& events) override;
    // NIM_DELETE, now; the icon does not come back (not even for a new taskbar).
    void removeIcon();

private:
    void addIcon();
    void openMenu(int x, int y);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    UINT taskbarCreated_ = 0;
    UINT quitRequest_ = 0;
    bool removed_ = false;
    HICON icon_ = nullptr;
    std::wstring tip_;
    bool added_ = false;
    MenuEvents* events_ = nullptr;
    // The model as the core last gave it: what the open popup shows and a pick is read from.
    MenuModel model_;
};

// The text a menu entry shows: '&' doubled (Windows would read it as a mnemonic mark) and a
// one-letter key equivalent shown after a tab as "Ctrl+Q".
std::wstring menuItemText(std::string_view title, std::string_view keyEquivalent);

}  // namespace lumart::win32
