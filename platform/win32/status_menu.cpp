/*
 * Puts an icon in the notification area and runs its popup menu. The status item owns a hidden
 * window that receives the tray's notifications; a click or key selection opens the menu in a
 * modal loop, the delegate may update the items just before they show, and the chosen command id
 * is mapped back to an item, which calls its target. A message hook, live only while the menu is
 * open, adds Ctrl+letter choices and reports them through file-level globals. Icon and tip may be
 * set before or after setMenu, but it is setMenu that first offers the icon to the shell.
 */
#include "platform/win32/status_menu.h"

#include <cctype>
#include <vector>

#include <windows.h>

#include <shellapi.h>
#include <windowsx.h>

#include "platform/win32/book_icon.h"
#include "platform/win32/wide_text.h"

namespace lumart::win32 {

namespace {

constexpr std::string_view kBookSymbol = "book.pages";
constexpr UINT kTrayMessage = WM_APP + 2;
constexpr UINT kIconId = 1;
constexpr wchar_t kClassName[] = L"LumartYon.StatusItem";
constexpr UINT_PTR kRetryTimer = 1;
constexpr UINT kRetryMilliseconds = 1000;

// Ids are unique across all menus and start at 100, so none is 0, which openMenu reads as "nothing
// chosen".
UINT nextCommand() {
    static UINT command = 100;
    return command++;
}

class Win32Menu;

// An item holds its own state and remembers each native menu it was inserted into, so a change of
// title or enabled state is written through to all of them. It does not own those handles.
class Win32MenuItem final : public MenuItem {
public:
    Win32MenuItem(std::string title, std::optional<MenuAction> action, std::string keyEquivalent,
                  bool separator)
        : title_(std::move(title)),
          action_(action),
          key_(std::move(keyEquivalent)),
          separator_(separator),
          command_(nextCommand()) {}

    std::string title() const override { return title_; }
    void setTitle(std::string_view title) override {
        title_ = title;
        refresh();
    }
    std::optional<MenuAction> action() const override { return action_; }
    std::string keyEquivalent() const override { return key_; }
    bool isEnabled() const override { return enabled_; }
    void setEnabled(bool enabled) override {
        enabled_ = enabled;
        refresh();
    }
    MenuTarget* target() const override { return target_; }
    void setTarget(MenuTarget* target) override { target_ = target; }
    bool isSeparator() const override { return separator_; }

    UINT command() const { return command_; }
    void addedTo(HMENU menu) {
        menus_.push_back(menu);
        MENUITEMINFOW info = describe();
        InsertMenuItemW(menu, GetMenuItemCount(menu), TRUE, &info);
    }
    // A separator, or an item without a target, does nothing. The enabled state is checked here
    // too, whichever way the command was chosen.
    void perform() {
        if (enabled_ && target_ && action_) target_->performMenuAction(*action_);
    }

private:
    // The returned struct points into text_, which is why the text is a member and not a local: it
    // must live until the Win32 call has read it. The next describe() overwrites it.
    MENUITEMINFOW describe() {
        text_ = menuItemText(title_, key_);
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING;
        info.fType = separator_ ? MFT_SEPARATOR : MFT_STRING;
        info.wID = command_;
        info.fState = enabled_ ? MFS_ENABLED : MFS_DISABLED;
        info.dwTypeData = separator_ ? nullptr : text_.data();
        // Without MIIM_STRING the separator's null text is not taken as a string to set.
        if (separator_) info.fMask &= ~MIIM_STRING;
        return info;
    }
    void refresh() {
        for (HMENU menu : menus_) {
            MENUITEMINFOW info = describe();
            // FALSE means the item is found by its command id, not by position, so items added
            // later do not matter.
            SetMenuItemInfoW(menu, command_, FALSE, &info);
        }
    }

    std::string title_;
    std::optional<MenuAction> action_;
    std::string key_;
    bool separator_;
    bool enabled_ = true;
    MenuTarget* target_ = nullptr;
    UINT command_;
    std::wstring text_;
    std::vector<HMENU> menus_;
};

class Win32Menu final : public Menu {
public:
    Win32Menu() : menu_(CreatePopupMenu()) {}
    ~Win32Menu() override { DestroyMenu(menu_); }
    Win32Menu(const Win32Menu&) = delete;
    Win32Menu& operator=(const Win32Menu&) = delete;

    void setDelegate(MenuDelegate* delegate) override { delegate_ = delegate; }
    // An item of another MenuItem class is kept in itemArray() but gets no entry in the native
    // menu.
    void addItem(std::shared_ptr<MenuItem> item) override {
        if (auto* ours = dynamic_cast<Win32MenuItem*>(item.get())) ours->addedTo(menu_);
        items_.push_back(std::move(item));
    }
    std::shared_ptr<MenuItem> addItemWithTitle(std::string_view title,
                                               std::optional<MenuAction> action,
                                               std::string_view keyEquivalent) override {
        auto item = std::make_shared<Win32MenuItem>(std::string(title), action,
                                                    std::string(keyEquivalent), false);
        addItem(item);
        return item;
    }
    std::vector<std::shared_ptr<MenuItem>> itemArray() const override { return items_; }

    HMENU handle() const { return menu_; }
    void willOpen() {
        if (delegate_) delegate_->menuWillOpen(*this);
    }
    Win32MenuItem* itemForCommand(UINT command) {
        for (auto& item : items_) {
            auto* ours = dynamic_cast<Win32MenuItem*>(item.get());
            if (ours && ours->command() == command) return ours;
        }
        return nullptr;
    }
    // The item whose key equivalent is `letter` (lower case), or none.
    Win32MenuItem* itemForKey(char letter) {
        // Upper and lower case count as the same, and the first match wins even if it is disabled;
        // the caller checks that.
        for (auto& item : items_) {
            auto* ours = dynamic_cast<Win32MenuItem*>(item.get());
            if (ours && ours->keyEquivalent().size() == 1 &&
                std::tolower(static_cast<unsigned char>(ours->keyEquivalent()[0])) == letter) {
                return ours;
            }
        }
        return nullptr;
    }

private:
    HMENU menu_;
    MenuDelegate* delegate_ = nullptr;
    std::vector<std::shared_ptr<MenuItem>> items_;
};

class Win32StatusItem;

// Keeps the image for reading back and passes the drawing to its status item. The setters are
// defined below, once Win32StatusItem is complete.
class Win32StatusButton final : public StatusBarButton {
public:
    explicit Win32StatusButton(Win32StatusItem& item) : item_(item) {}
    void setImage(std::optional<SymbolImage> image) override;
    std::optional<SymbolImage> image() const override { return image_; }
    void setTitle(std::string_view title) override;

private:
    Win32StatusItem& item_;
    std::optional<SymbolImage> image_;
};

// While the tray menu is open, Ctrl plus an item's key equivalent picks that item.
HHOOK gMenuKeyHook = nullptr;
// A hook procedure gets no context pointer, so openMenu shares the open menu and the picked
// command with it through these globals.
Win32Menu* gOpenMenu = nullptr;
UINT gKeyCommand = 0;

// Called for messages inside the menu's modal loop. Letter keys have their capital's code as
// virtual key, so Ctrl+Q arrives as 'Q' and is looked up as 'q'. A match stores the command,
// closes the menu and returns 1 to swallow the key; everything else goes on to the next hook.
LRESULT CALLBACK menuKeyProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == MSGF_MENU && gOpenMenu) {
        const MSG* message = reinterpret_cast<const MSG*>(lParam);
        if (message->message == WM_KEYDOWN && (GetKeyState(VK_CONTROL) & 0x8000) &&
            message->wParam >= 'A' && message->wParam <= 'Z') {
            const char letter = static_cast<char>('a' + (message->wParam - 'A'));
            if (Win32MenuItem* item = gOpenMenu->itemForKey(letter); item && item->isEnabled()) {
                gKeyCommand = item->command();
                EndMenu();
                return 1;
            }
        }
    }
    return CallNextHookEx(gMenuKeyHook, code, wParam, lParam);
}

class Win32StatusItem final : public StatusItem {
public:
    Win32StatusItem() : button_(*this) {
        static const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
        taskbarCreated_ = taskbarCreated;
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &Win32StatusItem::windowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        RegisterClassExW(&windowClass);
        // A real top-level window, never shown, and not a message-only one: those get no
        // broadcasts, so TaskbarCreated would not arrive, and openMenu needs a window it can bring
        // to the front.
        window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"Lumart Yön", WS_POPUP, 0, 0, 0, 0,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // Broadcasts from the shell reach us even if the agent runs elevated.
        ChangeWindowMessageFilterEx(window_, taskbarCreated_, MSGFLT_ALLOW, nullptr);
    }
    // The icon is removed while its window still exists, since the shell knows it by window and
    // id.
    ~Win32StatusItem() override {
        if (added_) {
            NOTIFYICONDATAW data = iconData();
            Shell_NotifyIconW(NIM_DELETE, &data);
        }
        if (icon_) DestroyIcon(icon_);
        DestroyWindow(window_);
    }
    Win32StatusItem(const Win32StatusItem&) = delete;
    Win32StatusItem& operator=(const Win32StatusItem&) = delete;

    StatusBarButton* button() override { return &button_; }
    // A menu of another class becomes null here, and openMenu then does nothing. With no image or
    // title set yet, a text icon is drawn first so that the shell is not offered an empty one.
    void setMenu(std::shared_ptr<Menu> menu) override {
        menu_ = std::dynamic_pointer_cast<Win32Menu>(menu);
        if (!icon_) setText(L"L\u2194");
        addIcon();
    }

    // Takes ownership of the icon: it is destroyed when replaced or with this item. Before the
    // shell has accepted the icon, the new values are only stored, and addIcon sends them later.
    void setIcon(HICON icon, std::wstring tip) {
        if (icon_) DestroyIcon(icon_);
        icon_ = icon;
        tip_ = std::move(tip);
        if (added_) {
            NOTIFYICONDATAW data = iconData();
            Shell_NotifyIconW(NIM_MODIFY, &data);
        }
    }
    void setBook(const std::wstring& tip) { setIcon(drawBookIcon(iconSize()), tip); }
    void setText(const std::wstring& text) { setIcon(drawTextIcon(text, iconSize()), text); }

private:
    static int iconSize() {
        const int size = GetSystemMetrics(SM_CXSMICON);
        return size > 0 ? size : 16;
    }

    // Built afresh from the current state for each shell call. hWnd and uID identify the icon, so
    // they must be the same in add, modify and delete.
    NOTIFYICONDATAW iconData() const {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof(data);
        data.hWnd = window_;
        data.uID = kIconId;
        // Under version 4 behaviour the shell shows the plain tip only if NIF_SHOWTIP is given.
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
        data.uCallbackMessage = kTrayMessage;
        data.hIcon = icon_;
        // Cuts a long tip to fit the array and still ends it with a null.
        lstrcpynW(data.szTip, tip_.empty() ? L"Lumart Yön" : tip_.c_str(),
                  static_cast<int>(std::size(data.szTip)));
        data.uVersion = NOTIFYICON_VERSION_4;
        return data;
    }

    // The shell's tray may not be up yet (an agent started at sign-in, or under Wine before
    // its explorer runs): a refused icon is offered again every second until it is taken, as
    // well as when the shell announces a new taskbar.
    void addIcon() {
        NOTIFYICONDATAW data = iconData();
        // An icon already present is taken out first, because adding the same window and id twice
        // is refused.
        if (added_) Shell_NotifyIconW(NIM_DELETE, &data);
        added_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
        if (added_) {
            // Has to follow each successful add: the version decides how the notifications decoded
            // in handle() are laid out.
            Shell_NotifyIconW(NIM_SETVERSION, &data);
            KillTimer(window_, kRetryTimer);
        } else {
            // Setting a timer with the same window and id replaces the old one, so repeated
            // failures do not pile up timers.
            SetTimer(window_, kRetryTimer, kRetryMilliseconds, nullptr);
        }
    }

    // Blocks in a modal loop until the menu closes; timers and posted messages are still
    // dispatched meanwhile. x and y are screen coordinates.
    void openMenu(int x, int y) {
        if (!menu_) return;
        // The menu closes when the user clicks elsewhere only if our window is in front.
        SetForegroundWindow(window_);
        gOpenMenu = menu_.get();
        gKeyCommand = 0;
        gMenuKeyHook = SetWindowsHookExW(WH_MSGFILTER, &menuKeyProc, nullptr, GetCurrentThreadId());
        // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND, or 0 if
        // the menu closed without a choice.
        UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON;
        flags |= GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
        UINT command =
            static_cast<UINT>(TrackPopupMenuEx(menu_->handle(), flags, x, y, window_, nullptr));
        if (gMenuKeyHook) UnhookWindowsHookEx(gMenuKeyHook);
        gMenuKeyHook = nullptr;
        gOpenMenu = nullptr;
        // A menu ended by the hook also returns 0, so the hook's command is used in that case.
        if (command == 0) command = gKeyCommand;
        // After a tray menu, a posted message makes the window's thread switch properly; otherwise
        // the next menu may close as soon as it opens.
        PostMessageW(window_, WM_NULL, 0, 0);
        if (command == 0) return;
        // The item pointer belongs to the menu, so this reference keeps both alive even if the
        // action replaces menu_.
        auto keep = menu_;
        if (Win32MenuItem* item = keep->itemForCommand(command)) item->perform();
    }

    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == kTrayMessage) {
            switch (LOWORD(lParam)) {
                case WM_CONTEXTMENU:
                case NIN_SELECT:
                case NIN_KEYSELECT:
                    // In version 4 the event is in the low word of lParam and the anchor point in
                    // wParam. The macros keep the sign, which a monitor left of or above the
                    // primary one needs.
                    openMenu(GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam));
                    return 0;
                default:
                    return 0;
            }
        }
        if (message == WM_INITMENUPOPUP && menu_ &&
            reinterpret_cast<HMENU>(wParam) == menu_->handle()) {
            // Sent before the menu is displayed, so titles and states the delegate changes now
            // already appear in this opening.
            menu_->willOpen();
            return 0;
        }
        // The id is only known at run time, so it cannot be a switch case. The zero test matters
        // if registration failed: WM_NULL is 0, and openMenu posts it.
        if (message == taskbarCreated_ && taskbarCreated_ != 0) {
            added_ = false;  // Explorer restarted: its new tray knows no icon of ours
            addIcon();
            return 0;
        }
        if (message == WM_TIMER && wParam == kRetryTimer) {
            if (!added_) addIcon();
            if (added_) KillTimer(window_, kRetryTimer);
            return 0;
        }
        return DefWindowProcW(window_, message, wParam, lParam);
    }

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* item = reinterpret_cast<Win32StatusItem*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // The pointer is still null for messages sent during CreateWindowExW; those take the
        // default path.
        if (item) return item->handle(message, wParam, lParam);
        return DefWindowProcW(window, message, wParam, lParam);
    }

    Win32StatusButton button_;
    HWND window_ = nullptr;
    UINT taskbarCreated_ = 0;
    HICON icon_ = nullptr;
    std::wstring tip_;
    bool added_ = false;
    std::shared_ptr<Win32Menu> menu_;
};

// An empty image is remembered but leaves the icon on show as it is. The description becomes the
// tip.
void Win32StatusButton::setImage(std::optional<SymbolImage> image) {
    image_ = std::move(image);
    if (image_) item_.setBook(toWide(image_->accessibilityDescription));
}

void Win32StatusButton::setTitle(std::string_view title) { item_.setText(toWide(title)); }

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

// The requested length is ignored.
std::unique_ptr<StatusItem> Win32StatusBar::statusItemWithLength(double) {
    return std::make_unique<Win32StatusItem>();
}

// Only the book symbol is known; any other name gives nothing. The result carries just the name
// and description, and the icon itself is drawn when the button receives it.
std::optional<SymbolImage> Win32StatusBar::systemSymbolImage(
    std::string_view name, std::string_view accessibilityDescription) {
    if (name != kBookSymbol) return std::nullopt;
    return SymbolImage{std::string(name), std::string(accessibilityDescription)};
}

std::shared_ptr<Menu> Win32StatusBar::createMenu() { return std::make_shared<Win32Menu>(); }

std::shared_ptr<MenuItem> Win32StatusBar::createMenuItem(std::string_view title,
                                                         std::optional<MenuAction> action,
                                                         std::string_view keyEquivalent) {
    return std::make_shared<Win32MenuItem>(std::string(title), action, std::string(keyEquivalent),
                                           false);
}

// Each call makes a new item with its own command id and no action.
std::shared_ptr<MenuItem> Win32StatusBar::separatorItem() {
    return std::make_shared<Win32MenuItem>(std::string(), std::nullopt, std::string(), true);
}

}  // namespace lumart::win32
