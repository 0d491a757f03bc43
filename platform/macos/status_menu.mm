// The status item, its button and its menu. Each application-kit object is owned by its C++
// wrapper; the status bar does not retain a status item, so the core's `statusItem` keeps it.
// Items and menus register themselves by address so the forwarding object, which the
// application kit calls, can find the core's target or delegate.
#include "platform/macos/status_bar.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#import <AppKit/AppKit.h>

#include "platform/macos/cocoa_values.h"
#include "platform/macos/forwarder.h"

namespace lumart::macos {

namespace {

class MacMenuItem;
class MacMenu;

// Main thread only, like every caller.
std::unordered_map<const void*, MacMenuItem*>& itemRegistry() {
    static std::unordered_map<const void*, MacMenuItem*> registry;
    return registry;
}
std::unordered_map<const void*, MacMenu*>& menuRegistry() {
    static std::unordered_map<const void*, MacMenu*> registry;
    return registry;
}

class MacMenuItem final : public MenuItem {
public:
    MacMenuItem(NSMenuItem* item, std::optional<MenuAction> action) : item_(item), action_(action) {
        itemRegistry()[(__bridge const void*)item_] = this;
    }
    ~MacMenuItem() override { itemRegistry().erase((__bridge const void*)item_); }
    MacMenuItem(const MacMenuItem&) = delete;
    MacMenuItem& operator=(const MacMenuItem&) = delete;

    NSMenuItem* nsItem() const { return item_; }

    std::string title() const override { return toString(item_.title); }
    void setTitle(std::string_view title) override { item_.title = toNSString(title); }
    std::optional<MenuAction> action() const override { return action_; }
    std::string keyEquivalent() const override { return toString(item_.keyEquivalent); }
    bool isEnabled() const override { return item_.enabled; }
    void setEnabled(bool enabled) override { item_.enabled = enabled; }
    MenuTarget* target() const override { return target_; }
    void setTarget(MenuTarget* target) override {
        target_ = target;
        item_.target = target ? sharedForwarder() : nil;
    }
    bool isSeparator() const override { return item_.separatorItem; }

    void perform(MenuAction action) const {
        if (target_ && action_ == action) target_->performMenuAction(action);
    }

private:
    NSMenuItem* item_;
    std::optional<MenuAction> action_;
    MenuTarget* target_ = nullptr;
};

SEL actionSelector(std::optional<MenuAction> action) {
    return action ? selectorForAction(*action) : nullptr;
}

class MacMenu final : public Menu {
public:
    MacMenu() : menu_([[NSMenu alloc] init]) {
        // What the core sets is what the user sees, for every item: with automatic enabling on,
        // the menu would decide from each item's target and action instead, and ignore `enabled`.
        menu_.autoenablesItems = NO;
        menuRegistry()[(__bridge const void*)menu_] = this;
    }
    ~MacMenu() override { menuRegistry().erase((__bridge const void*)menu_); }
    MacMenu(const MacMenu&) = delete;
    MacMenu& operator=(const MacMenu&) = delete;

    NSMenu* nsMenu() const { return menu_; }

    void setDelegate(MenuDelegate* delegate) override {
        delegate_ = delegate;
        menu_.delegate = delegate ? sharedForwarder() : nil;
    }
    void addItem(std::shared_ptr<MenuItem> item) override {
        auto mac = std::dynamic_pointer_cast<MacMenuItem>(std::move(item));
        if (!mac) return;  // not an item of this backend; nothing to show
        [menu_ addItem:mac->nsItem()];
        items_.push_back(std::move(mac));
    }
    std::shared_ptr<MenuItem> addItemWithTitle(std::string_view title,
                                               std::optional<MenuAction> action,
                                               std::string_view keyEquivalent) override {
        NSMenuItem* nsItem = [menu_ addItemWithTitle:toNSString(title)
                                              action:actionSelector(action)
                                       keyEquivalent:toNSString(keyEquivalent)];
        auto item = std::make_shared<MacMenuItem>(nsItem, action);
        items_.push_back(item);
        return item;
    }
    std::vector<std::shared_ptr<MenuItem>> itemArray() const override {
        return {items_.begin(), items_.end()};
    }

    void needsUpdate() {
        if (delegate_) delegate_->menuWillOpen(*this);
    }

private:
    NSMenu* menu_;
    MenuDelegate* delegate_ = nullptr;
    // Keeps every item's wrapper, and so its registration, as long as the menu lives.
    std::vector<std::shared_ptr<MacMenuItem>> items_;
};

class MacStatusBarButton final : public StatusBarButton {
public:
    explicit MacStatusBarButton(NSStatusBarButton* button) : button_(button) {}

    void setImage(std::optional<SymbolImage> image) override {
        NSImage* nsImage = nil;
        if (image)
            nsImage =
                [NSImage imageWithSystemSymbolName:toNSString(image->name)
                          accessibilityDescription:toNSString(image->accessibilityDescription)];
        // Drawn in the menu bar's own colours, light or dark.
        [nsImage setTemplate:YES];
        button_.image = nsImage;
        image_ = nsImage ? std::move(image) : std::nullopt;
    }
    std::optional<SymbolImage> image() const override {
        if (!button_.image) return std::nullopt;
        return image_;
    }
    void setTitle(std::string_view title) override { button_.title = toNSString(title); }

private:
    NSStatusBarButton* button_;
    std::optional<SymbolImage> image_;
};

class MacStatusItem final : public StatusItem {
public:
    explicit MacStatusItem(NSStatusItem* item) : item_(item) {
        if (NSStatusBarButton* button = item_.button)
            button_ = std::make_unique<MacStatusBarButton>(button);
    }

    StatusBarButton* button() override { return button_.get(); }
    void setMenu(std::shared_ptr<Menu> menu) override {
        auto mac = std::dynamic_pointer_cast<MacMenu>(std::move(menu));
        item_.menu = mac ? mac->nsMenu() : nil;
        menu_ = std::move(mac);
    }

private:
    NSStatusItem* item_;
    std::unique_ptr<MacStatusBarButton> button_;
    std::shared_ptr<MacMenu> menu_;
};

}  // namespace

std::unique_ptr<StatusItem> MacStatusBar::statusItemWithLength(double length) {
    const CGFloat nsLength =
        length == kSquareStatusItemLength ? NSSquareStatusItemLength : static_cast<CGFloat>(length);
    NSStatusItem* item = [[NSStatusBar systemStatusBar] statusItemWithLength:nsLength];
    if (!item) return nullptr;
    return std::make_unique<MacStatusItem>(item);
}

std::optional<SymbolImage> MacStatusBar::systemSymbolImage(
    std::string_view name, std::string_view accessibilityDescription) {
    NSImage* image = [NSImage imageWithSystemSymbolName:toNSString(name)
                               accessibilityDescription:toNSString(accessibilityDescription)];
    if (!image) return std::nullopt;
    return SymbolImage{std::string(name), std::string(accessibilityDescription)};
}

std::shared_ptr<Menu> MacStatusBar::createMenu() { return std::make_shared<MacMenu>(); }

std::shared_ptr<MenuItem> MacStatusBar::createMenuItem(std::string_view title,
                                                       std::optional<MenuAction> action,
                                                       std::string_view keyEquivalent) {
    NSMenuItem* item = [[NSMenuItem alloc] initWithTitle:toNSString(title)
                                                  action:actionSelector(action)
                                           keyEquivalent:toNSString(keyEquivalent)];
    return std::make_shared<MacMenuItem>(item, action);
}

std::shared_ptr<MenuItem> MacStatusBar::separatorItem() {
    return std::make_shared<MacMenuItem>([NSMenuItem separatorItem], std::nullopt);
}

void sendMenuAction(const void* nsMenuItem, MenuAction action) {
    const auto& registry = itemRegistry();
    const auto found = registry.find(nsMenuItem);
    if (found != registry.end()) found->second->perform(action);
}

void sendMenuNeedsUpdate(const void* nsMenu) {
    const auto& registry = menuRegistry();
    const auto found = registry.find(nsMenu);
    if (found != registry.end()) found->second->needsUpdate();
}

}  // namespace lumart::macos
