#include "platform/macos/forwarder.h"

#include <cstddef>

#include "platform/macos/cocoa_values.h"
#include "platform/macos/mac_values.h"

// The figure of mac_values.h is the SDK's.
static_assert(lumart::macos::kActivationPolicy == NSApplicationActivationPolicyAccessory);

using lumart::MenuAction;

namespace {

void pick(LYForwarder* forwarder, MenuAction action) {
    if (lumart::MenuEvents* events = forwarder.menuEvents) events->menuPicked(action);
}

}  // namespace

@implementation LYForwarder

// The agent lives in the menu bar: no Dock icon, no menu bar of its own. Set before the core's
// launch runs, as the first thing launching does.
- (void)applicationDidFinishLaunching:(NSNotification*)notification {
    (void)notification;
    [[NSApplication sharedApplication]
        setActivationPolicy:static_cast<NSApplicationActivationPolicy>(
                                lumart::macos::kActivationPolicy)];
    if (self.applicationDelegate) self.applicationDelegate->applicationDidFinishLaunching();
}

// The core gives the titles and enabled states as they are now each time the menu opens. The
// application kit allows changing a menu's items here, before it is drawn (not in menuWillOpen:,
// when it is already being shown).
- (void)menuNeedsUpdate:(NSMenu*)menu {
    if (lumart::MenuEvents* events = self.menuEvents)
        lumart::macos::drawMenu(menu, events->menuWillOpen());
}

- (void)learnNext:(id)sender {
    (void)sender;
    pick(self, MenuAction::learnNext);
}
- (void)learnPrevious:(id)sender {
    (void)sender;
    pick(self, MenuAction::learnPrevious);
}
- (void)toggleEnabled:(id)sender {
    (void)sender;
    pick(self, MenuAction::toggleEnabled);
}
- (void)removeCurrentProfile:(id)sender {
    (void)sender;
    pick(self, MenuAction::removeCurrentProfile);
}
- (void)checkPermission:(id)sender {
    (void)sender;
    pick(self, MenuAction::checkPermission);
}
- (void)quit:(id)sender {
    (void)sender;
    pick(self, MenuAction::quit);
}

@end

namespace lumart::macos {

LYForwarder* sharedForwarder() {
    static LYForwarder* forwarder = [[LYForwarder alloc] init];
    return forwarder;
}

SEL selectorForAction(MenuAction action) {
    switch (action) {
        case MenuAction::learnNext:
            return @selector(learnNext:);
        case MenuAction::learnPrevious:
            return @selector(learnPrevious:);
        case MenuAction::toggleEnabled:
            return @selector(toggleEnabled:);
        case MenuAction::removeCurrentProfile:
            return @selector(removeCurrentProfile:);
        case MenuAction::checkPermission:
            return @selector(checkPermission:);
        case MenuAction::quit:
            return @selector(quit:);
    }
    return nullptr;
}

namespace {

// Whether the menu's items are the model's entries, separators where its separators are.
bool hasShapeOf(NSMenu* menu, const MenuModel& model) {
    if (static_cast<std::size_t>(menu.numberOfItems) != model.entries.size()) return false;
    for (std::size_t i = 0; i < model.entries.size(); ++i) {
        NSMenuItem* item = [menu itemAtIndex:static_cast<NSInteger>(i)];
        if (!item || item.separatorItem != model.entries[i].separator) return false;
    }
    return true;
}

void applyEntry(NSMenuItem* item, const MenuEntry& entry) {
    item.title = toNSString(entry.title);
    item.action = entry.action ? selectorForAction(*entry.action) : nullptr;
    item.target = entry.action ? sharedForwarder() : nil;
    // Command with it, the menu's default modifier.
    item.keyEquivalent = toNSString(entry.keyEquivalent);
    item.enabled = entry.action && entry.enabled;
}

}  // namespace

void drawMenu(NSMenu* menu, const MenuModel& model) {
    if (hasShapeOf(menu, model)) {
        for (std::size_t i = 0; i < model.entries.size(); ++i) {
            if (model.entries[i].separator) continue;
            applyEntry([menu itemAtIndex:static_cast<NSInteger>(i)], model.entries[i]);
        }
        return;
    }
    [menu removeAllItems];
    for (const MenuEntry& entry : model.entries) {
        if (entry.separator) {
            [menu addItem:[NSMenuItem separatorItem]];
            continue;
        }
        NSMenuItem* item = [[NSMenuItem alloc] initWithTitle:@"" action:nullptr keyEquivalent:@""];
        applyEntry(item, entry);
        [menu addItem:item];
    }
}

}  // namespace lumart::macos
