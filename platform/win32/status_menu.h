// The status item and its menu as a notification-area icon (Shell_NotifyIconW, version 4)
// with a popup menu.
//
// The icon belongs to a hidden top-level window of ours (a message-only window would miss the
// shell's "TaskbarCreated" broadcast, after which the icon is added again). The menu opens at
// the point the shell gives on WM_CONTEXTMENU (one right-click sends button-down, button-up and
// then that, so it is the only one acted on) and on a left click or the keyboard's select; the
// menu's delegate hears of it from WM_INITMENUPOPUP, before the menu is drawn, so the titles
// and enabled states it sets then are the ones shown. Each item keeps the exact title bytes,
// the enabled state and the target the core set; picking an enabled item sends its action to
// its target once the menu has closed. The quit item shows "Ctrl+Q", which picks it while the
// menu is open. Main thread only.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace lumart::win32 {

class Win32StatusBar final : public StatusBar {
public:
    std::unique_ptr<StatusItem> statusItemWithLength(double length) override;
    // The book is drawn by us, so there is always an image.
    std::optional<SymbolImage> systemSymbolImage(
        std::string_view name, std::string_view accessibilityDescription) override;
    std::shared_ptr<Menu> createMenu() override;
    std::shared_ptr<MenuItem> createMenuItem(std::string_view title,
                                             std::optional<MenuAction> action,
                                             std::string_view keyEquivalent) override;
    std::shared_ptr<MenuItem> separatorItem() override;
};

// The title a menu item shows: '&' doubled (Windows would read it as a mnemonic mark) and a
// one-letter key equivalent shown after a tab as "Ctrl+Q".
std::wstring menuItemText(std::string_view title, std::string_view keyEquivalent);

}  // namespace lumart::win32
