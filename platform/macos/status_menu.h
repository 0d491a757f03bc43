// The status item, its button and its menu behind the seam. Plain C++. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace lumart::macos {

class MacStatusBar final : public StatusBar {
public:
    std::unique_ptr<StatusItem> statusItemWithLength(double length) override;
    std::optional<SymbolImage> systemSymbolImage(
        std::string_view name, std::string_view accessibilityDescription) override;
    std::shared_ptr<Menu> createMenu() override;
    std::shared_ptr<MenuItem> createMenuItem(std::string_view title,
                                             std::optional<MenuAction> action,
                                             std::string_view keyEquivalent) override;
    std::shared_ptr<MenuItem> separatorItem() override;
};

// What the forwarding object tells the menus made here, by the address of the application kit's
// object. Each does nothing for an object not made here.
void sendMenuAction(const void* nsMenuItem, MenuAction action);
// The menu is about to be shown: its delegate in the core brings it up to date.
void sendMenuNeedsUpdate(const void* nsMenu);

}  // namespace lumart::macos
