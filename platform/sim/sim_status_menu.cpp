// The status item and its menu as the user sees them: the entries drawn from the core's model,
// the core asked for the model each time the menu opens, and a picked entry told to the core.
#include <string>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_state.h"

namespace lumart::sim {

namespace {

MenuItemView viewOf(const MenuEntry& entry) {
    // An entry without an action is drawn greyed out, as every toolkit draws it.
    return {entry.title, entry.action, entry.keyEquivalent,
            entry.enabled && (entry.action.has_value() || entry.separator), entry.separator};
}

}  // namespace

bool SimDesktop::show(std::string_view name, const MenuModel& model, MenuEvents& events) {
    ++counters.widgetCalls;
    if (!statusItemAvailable) return false;
    state_->hasStatusItem = true;
    state_->statusItemName = std::string(name);
    state_->menuModel = model;
    state_->menuEvents = &events;
    return true;
}

bool SimDesktop::hasStatusItem() const { return state_->hasStatusItem; }

std::optional<std::string> SimDesktop::statusItemName() const {
    if (!state_->hasStatusItem) return std::nullopt;
    return state_->statusItemName;
}

std::vector<MenuItemView> SimDesktop::menuItems() const {
    std::vector<MenuItemView> views;
    for (const auto& entry : state_->menuModel.entries)
        views.push_back(viewOf(entry));
    return views;
}

std::vector<MenuItemView> SimDesktop::openMenu() {
    if (!state_->menuEvents) return {};
    ++state_->menuOpenings;
    state_->menuModel = state_->menuEvents->menuWillOpen();
    return menuItems();
}

bool SimDesktop::pickMenuItem(std::string_view title) {
    if (!state_->menuEvents) return false;
    openMenu();
    for (const auto& entry : state_->menuModel.entries) {
        const auto view = viewOf(entry);
        if (view.separator || view.title != title) continue;
        if (!view.enabled || !view.action) return false;
        state_->menuEvents->menuPicked(*view.action);
        return true;
    }
    return false;
}

int SimDesktop::menuOpenings() const { return state_->menuOpenings; }

}  // namespace lumart::sim
