#include "platform/win32/status_menu.h"

#include <cctype>
#include <cstdio>

#include <shellapi.h>
#include <windowsx.h>

#include "platform/win32/book_icon.h"
#include "platform/win32/wide_text.h"

namespace lumart::win32 {

namespace {

constexpr UINT kTrayMessage = WM_APP + 2;
constexpr UINT kIconId = 1;
constexpr wchar_t kClassName[] = L"LumartYon.StatusItem";
constexpr UINT_PTR kRetryTimer = 1;
constexpr UINT kRetryMilliseconds = 1000;
// Shown instead of the book should the book's icon not be made.
constexpr wchar_t kFallbackTitle[] = L"L\u2194";

// An entry's command in the popup is its index plus one: TrackPopupMenuEx gives 0 for none.
UINT commandOf(std::size_t index) { return static_cast<UINT>(index + 1); }

// The entry behind a command, when it is one the user may pick.
const MenuEntry* pickable(const MenuModel& model, UINT command) {
    if (command == 0 || command > model.entries.size()) return nullptr;
    const MenuEntry& entry = model.entries[command - 1];
    return !entry.separator && entry.action && entry.enabled ? &entry : nullptr;
}

HMENU buildPopup(const MenuModel& model) {
    HMENU menu = CreatePopupMenu();
    for (std::size_t i = 0; i < model.entries.size(); ++i) {
        const MenuEntry& entry = model.entries[i];
        std::wstring text = menuItemText(entry.title, entry.keyEquivalent);
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE;
        info.fType = entry.separator ? MFT_SEPARATOR : MFT_STRING;
        info.wID = commandOf(i);
        // The status line, without an action, is greyed whatever its enabled state says.
        info.fState = entry.action && entry.enabled ? MFS_ENABLED : MFS_DISABLED;
        if (!entry.separator) {
            info.fMask |= MIIM_STRING;
            info.dwTypeData = text.data();
        }
        InsertMenuItemW(menu, static_cast<UINT>(i), TRUE, &info);
    }
    return menu;
}

// While the tray menu is open, Ctrl plus an entry's key equivalent picks that entry.
HHOOK gMenuKeyHook = nullptr;
const MenuModel* gOpenModel = nullptr;
UINT gKeyCommand = 0;

LRESULT CALLBACK menuKeyProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == MSGF_MENU && gOpenModel) {
        const MSG* message = reinterpret_cast<const MSG*>(lParam);
        if (message->message == WM_KEYDOWN && (GetKeyState(VK_CONTROL) & 0x8000) &&
            message->wParam >= 'A' && message->wParam <= 'Z') {
            const char letter = static_cast<char>('a' + (message->wParam - 'A'));
            const auto& entries = gOpenModel->entries;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const std::string& key = entries[i].keyEquivalent;
                if (key.size() == 1 && std::tolower(static_cast<unsigned char>(key[0])) == letter &&
                    pickable(*gOpenModel, commandOf(i))) {
                    gKeyCommand = commandOf(i);
                    EndMenu();
                    return 1;
                }
            }
        }
    }
    return CallNextHookEx(gMenuKeyHook, code, wParam, lParam);
}

int iconSize() {
    const int size = GetSystemMetrics(SM_CXSMICON);
    return size > 0 ? size : 16;
}

NOTIFYICONDATAW iconData(HWND window, HICON icon, const std::wstring& tip) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = kIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = icon;
    lstrcpynW(data.szTip, tip.c_str(), static_cast<int>(std::size(data.szTip)));
    data.uVersion = NOTIFYICON_VERSION_4;
    return data;
}

}  // namespace

// Doubles each ampersand, which a menu would otherwise take as a mnemonic mark, and adds the
// shortcut after a tab, which right-aligns it. "Save & Quit" with "q" gives "Save && Quit", a tab
// and "Ctrl+Q". A key equivalent that is not a single letter adds nothing.
std::wstring menuItemText(std::string_view title, std::string_view keyEquivalent) {
    std::wstring text;
    for (wchar_t c : toWide(title)) {
        if (c == L'&') text += L'&';
        text += c;
    }
    if (keyEquivalent.size() == 1 && std::isalpha(static_cast<unsigned char>(keyEquivalent[0]))) {
        text += L"\tCtrl+";
        text += static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(keyEquivalent[0])));
    }
    return text;
}

Win32StatusMenu::Win32StatusMenu() {
    static const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    taskbarCreated_ = taskbarCreated;
    quitRequest_ = RegisterWindowMessageW(L"LumartYon.Quit");
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &Win32StatusMenu::windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"Lumart Yön", WS_POPUP, 0, 0, 0, 0,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window_) return;
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Broadcasts from the shell reach us even if the agent runs elevated.
    ChangeWindowMessageFilterEx(window_, taskbarCreated_, MSGFLT_ALLOW, nullptr);
    ChangeWindowMessageFilterEx(window_, quitRequest_, MSGFLT_ALLOW, nullptr);
}

void Win32StatusMenu::removeIcon() {
    removed_ = true;
    KillTimer(window_, kRetryTimer);
    if (!added_) return;
    NOTIFYICONDATAW data = iconData(window_, icon_, tip_);
    Shell_NotifyIconW(NIM_DELETE, &data);
    added_ = false;
}

Win32StatusMenu::~Win32StatusMenu() {
    if (added_) {
        NOTIFYICONDATAW data = iconData(window_, icon_, tip_);
        Shell_NotifyIconW(NIM_DELETE, &data);
    }
    if (icon_) DestroyIcon(icon_);
    if (window_) DestroyWindow(window_);
}

bool Win32StatusMenu::show(std::string_view name, const MenuModel& model, MenuEvents& events) {
    if (!window_) return false;
    events_ = &events;
    model_ = model;
    tip_ = toWide(name);
    if (icon_) DestroyIcon(icon_);
    icon_ = drawBookIcon(iconSize());
    if (!icon_) icon_ = drawTextIcon(kFallbackTitle, iconSize());
    addIcon();
    return true;
}

// The shell's tray may not be up yet (an agent started at sign-in, or under Wine before its
// explorer runs): a refused icon is offered again every second until it is taken, as well as
// when the shell announces a new taskbar.
void Win32StatusMenu::addIcon() {
    if (removed_) return;
    NOTIFYICONDATAW data = iconData(window_, icon_, tip_);
    if (added_) Shell_NotifyIconW(NIM_DELETE, &data);
    added_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    if (added_) {
        Shell_NotifyIconW(NIM_SETVERSION, &data);
        KillTimer(window_, kRetryTimer);
    } else {
        SetTimer(window_, kRetryTimer, kRetryMilliseconds, nullptr);
    }
}

void Win32StatusMenu::openMenu(int x, int y) {
    if (!events_) return;
    // The menu closes when the user clicks elsewhere only if our window is in front.
    SetForegroundWindow(window_);
    model_ = events_->menuWillOpen();
    HMENU popup = buildPopup(model_);
    gOpenModel = &model_;
    gKeyCommand = 0;
    gMenuKeyHook = SetWindowsHookExW(WH_MSGFILTER, &menuKeyProc, nullptr, GetCurrentThreadId());
    UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON;
    flags |= GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    UINT command = static_cast<UINT>(TrackPopupMenuEx(popup, flags, x, y, window_, nullptr));
    if (gMenuKeyHook) UnhookWindowsHookEx(gMenuKeyHook);
    gMenuKeyHook = nullptr;
    gOpenModel = nullptr;
    DestroyMenu(popup);
    if (command == 0) command = gKeyCommand;
    PostMessageW(window_, WM_NULL, 0, 0);
    if (const MenuEntry* entry = pickable(model_, command)) events_->menuPicked(*entry->action);
}

LRESULT Win32StatusMenu::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kTrayMessage) {
        switch (LOWORD(lParam)) {
            case WM_CONTEXTMENU:
            case NIN_SELECT:
            case NIN_KEYSELECT:
                openMenu(GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam));
                return 0;
            default:
                return 0;
        }
    }
    if (message == WM_CLOSE || (message == quitRequest_ && quitRequest_ != 0)) {
        // As the quit entry: the core ends the agent, icon first. Said on stderr, since an
        // agent gone without a word is otherwise a riddle.
        std::fputs("lumart-yon: asked to quit by another program\n", stderr);
        std::fflush(stderr);
        if (events_) events_->menuPicked(MenuAction::quit);
        return 0;
    }
    if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        added_ = false;  // Explorer restarted: its new tray knows no icon of ours
        if (events_) addIcon();
        return 0;
    }
    if (message == WM_TIMER && wParam == kRetryTimer) {
        if (!added_) addIcon();
        if (added_) KillTimer(window_, kRetryTimer);
        return 0;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT CALLBACK Win32StatusMenu::windowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    auto* menu = reinterpret_cast<Win32StatusMenu*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (menu) return menu->handle(message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace lumart::win32
