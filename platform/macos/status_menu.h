// The agent's status item in the menu bar and the menu it opens, drawn from the core's model.
// Plain C++. Main thread only.
#pragma once

#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace lumart::macos {

class MacStatusMenu final : public StatusMenu {
public:
    MacStatusMenu();
    ~MacStatusMenu() override;
    MacStatusMenu(const MacStatusMenu&) = delete;
    MacStatusMenu& operator=(const MacStatusMenu&) = delete;

    bool show(std::string_view name, const MenuModel& model, MenuEvents& events) override;

private:
    // The status item and its menu: the status bar does not retain an item, so this does, for
    // the whole run.
    struct Held;
    std::unique_ptr<Held> held_;
};

}  // namespace lumart::macos
