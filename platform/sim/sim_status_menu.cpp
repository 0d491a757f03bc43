// The status item and its menu: the button's image or title, the items as the user sees them,
// the delegate told before the menu opens, and picked items sending their action to their
// target.
#include <memory>
#include <string>
#include <utility>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_state.h"

namespace lumart::sim {

// A menu item that adds each setter call to the desktop's widgetCalls, while its getters and
// view() leave the count alone. It keeps a plain pointer to the desktop, which must therefore
// outlive the item if a setter is still to be called.
class SimMenuItem final : public MenuItem {
public:
    SimMenuItem(std::string title, std::optional<MenuAction> action, std::string key,
                bool separator, SimDesktop* desktop)
        : title_(std::move(title)),
          action_(action),
          key_(std::move(key)),
          separator_(separator),
          desktop_(desktop) {}
    std::string title() const override { return title_; }
    void setTitle(std::string_view title) override {
        count();
        title_ = title;
    }
    std::optional<MenuAction> action() const override { return action_; }
    std::string keyEquivalent() const override { return key_; }
    bool isEnabled() const override { return enabled_; }
    void setEnabled(bool enabled) override {
        count();
        enabled_ = enabled;
    }
    MenuTarget* target() const override { return target_; }
    void setTarget(MenuTarget* target) override {
        count();
        target_ = target;
    }
    bool isSeparator() const override { return separator_; }

    // A snapshot by value: later changes to the item don't reach a view already taken. The fields
    // follow the member order of MenuItemView, so the two must change together.
    MenuItemView view() const { return {title_, action_, key_, enabled_, target_, separator_}; }

private:
    void count() { ++desktop_->counters.widgetCalls; }

    std::string title_;
    std::optional<MenuAction> action_;
    std::string key_;
    bool separator_;
    bool enabled_ = true;
    // Not owned. An item without a target can be shown but not picked: pickMenuItem returns false
    // for it.
    MenuTarget* target_ = nullptr;
    SimDesktop* desktop_;
};

// Keeps items in the order they were added and shares their ownership with whoever created them.
// The overrides of Menu count as widget calls; delegate() and items() don't, so the desktop can
// inspect a menu without disturbing the numbers a test compares.
class SimMenu final : public Menu {
public:
    explicit SimMenu(SimDesktop* desktop) : desktop_(desktop) {}
    void setDelegate(MenuDelegate* delegate) override {
        ++desktop_->counters.widgetCalls;
        delegate_ = delegate;
    }
    void addItem(std::shared_ptr<MenuItem> item) override {
        ++desktop_->counters.widgetCalls;
        items_.push_back(std::move(item));
    }
    std::shared_ptr<MenuItem> addItemWithTitle(std::string_view title,
                                               std::optional<MenuAction> action,
                                               std::string_view keyEquivalent) override {
        ++desktop_->counters.widgetCalls;
        auto item = std::make_shared<SimMenuItem>(std::string(title), action,
                                                  std::string(keyEquivalent), false, desktop_);
        items_.push_back(item);
        return item;
    }
    // Returns a copy of the list, but the pointers lead to the same items, so setTitle or
    // setEnabled through them changes the menu itself.
    std::vector<std::shared_ptr<MenuItem>> itemArray() const override {
        ++desktop_->counters.widgetCalls;
        return items_;
    }
    MenuDelegate* delegate() const { return delegate_; }
    const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }

private:
    SimDesktop* desktop_;
    MenuDelegate* delegate_ = nullptr;
    std::vector<std::shared_ptr<MenuItem>> items_;
};

// Holds no picture or title of its own: both live in the shared state, where statusButtonImage and
// statusButtonTitle read them. Once the state is gone the setters do nothing and image() gives
// nothing.
class SimStatusButton final : public StatusBarButton {
public:
    explicit SimStatusButton(std::weak_ptr<SimDesktop::State> state) : state_(std::move(state)) {}
    void setImage(std::optional<SymbolImage> image) override {
        if (auto s = state_.lock()) {
            ++s->desktop.counters.widgetCalls;
            s->buttonImage = std::move(image);
        }
    }
    std::optional<SymbolImage> image() const override {
        if (auto s = state_.lock()) {
            ++s->desktop.counters.widgetCalls;
            return s->buttonImage;
        }
        return std::nullopt;
    }
    void setTitle(std::string_view title) override {
        if (auto s = state_.lock()) {
            ++s->desktop.counters.widgetCalls;
            s->buttonTitle = std::string(title);
        }
    }

private:
    std::weak_ptr<SimDesktop::State> state_;
};

// Owns its button by value, so the pointer button() returns is good only as long as this item
// lives. Whether there is a button is settled at creation from statusItemHasButton; flipping that
// switch later doesn't affect an existing item.
class SimStatusItem final : public StatusItem {
public:
    SimStatusItem(std::weak_ptr<SimDesktop::State> state, bool hasButton)
        : state_(state), button_(state), hasButton_(hasButton) {}
    StatusBarButton* button() override {
        if (auto s = state_.lock()) ++s->desktop.counters.widgetCalls;
        return hasButton_ ? &button_ : nullptr;
    }
    void setMenu(std::shared_ptr<Menu> menu) override {
        if (auto s = state_.lock()) {
            ++s->desktop.counters.widgetCalls;
            // The state needs the concrete type for delegate() and items(). A null menu, or one of
            // another class, casts to null and so leaves the status item with no menu.
            s->statusMenu = std::dynamic_pointer_cast<SimMenu>(menu);
        }
    }

private:
    std::weak_ptr<SimDesktop::State> state_;
    SimStatusButton button_;
    bool hasButton_;
};

std::unique_ptr<StatusItem> SimDesktop::statusItemWithLength(double length) {
    ++counters.widgetCalls;
    // The state records one status item: a second call overwrites the length and shares the same
    // image, title and menu with the first.
    state_->hasStatusItem = true;
    state_->statusItemLength = length;
    return std::make_unique<SimStatusItem>(state_, statusItemHasButton);
}

std::optional<SymbolImage> SimDesktop::systemSymbolImage(std::string_view name,
                                                         std::string_view description) {
    ++counters.widgetCalls;
    // Tested after the count, so a failed lookup still shows up in widgetCalls.
    if (!symbolImagesAvailable) return std::nullopt;
    return SymbolImage{std::string(name), std::string(description)};
}

std::shared_ptr<Menu> SimDesktop::createMenu() {
    ++counters.widgetCalls;
    return std::make_shared<SimMenu>(this);
}

std::shared_ptr<MenuItem> SimDesktop::createMenuItem(std::string_view title,
                                                     std::optional<MenuAction> action,
                                                     std::string_view keyEquivalent) {
    ++counters.widgetCalls;
    return std::make_shared<SimMenuItem>(std::string(title), action, std::string(keyEquivalent),
                                         false, this);
}

std::shared_ptr<MenuItem> SimDesktop::separatorItem() {
    ++counters.widgetCalls;
    return std::make_shared<SimMenuItem>("", std::nullopt, "", true, this);
}

bool SimDesktop::hasStatusItem() const { return state_->hasStatusItem; }

std::optional<SymbolImage> SimDesktop::statusButtonImage() const { return state_->buttonImage; }

std::optional<std::string> SimDesktop::statusButtonTitle() const { return state_->buttonTitle; }

std::optional<double> SimDesktop::statusItemLength() const {
    // The stored length starts at 0, which could pass for a real one; the flag tells "never
    // created" apart from it.
    if (!state_->hasStatusItem) return std::nullopt;
    return state_->statusItemLength;
}

std::vector<MenuItemView> SimDesktop::menuItems() const {
    std::vector<MenuItemView> views;
    if (!state_->statusMenu) return views;
    for (const auto& item : state_->statusMenu->items()) {
        // The cast is unchecked. It relies on each item in the menu being a SimMenuItem, as those
        // from createMenuItem, separatorItem and addItemWithTitle are; addItem itself accepts any
        // MenuItem.
        views.push_back(static_cast<const SimMenuItem&>(*item).view());
    }
    return views;
}

// Runs the delegate before taking the views, so titles, targets or enabled flags it changes in
// menuWillOpen are in the result. With no menu attached nothing is counted as an opening.
std::vector<MenuItemView> SimDesktop::openMenu() {
    if (!state_->statusMenu) return {};
    ++state_->menuOpenings;
    if (auto* delegate = state_->statusMenu->delegate())
        delegate->menuWillOpen(*state_->statusMenu);
    return menuItems();
}

// Opens the menu first, as a user would, so the title is matched against what the delegate has
// just left there and menuOpenings rises by one even when nothing matches. The first item with the
// title that isn't a separator decides: if it is disabled, or lacks an action or target, the
// answer is false, even if a later item with the same title could be picked.
bool SimDesktop::pickMenuItem(std::string_view title) {
    if (!state_->statusMenu) return false;
    openMenu();
    for (const auto& item : state_->statusMenu->items()) {
        const auto view = static_cast<const SimMenuItem&>(*item).view();
        if (view.separator || view.title != title) continue;
        if (!view.enabled || !view.action || !view.target) return false;
        // The view is a copy and the return follows at once, so the target may change the menu's
        // items during the action without upsetting this loop.
        view.target->performMenuAction(*view.action);
        return true;
    }
    return false;
}

int SimDesktop::menuOpenings() const { return state_->menuOpenings; }

}  // namespace lumart::sim
