// The status item, its button and its menu. The menu's delegate and every item's target is the
// forwarder, which hears the application kit's openings and picks and tells the core's events;
// the items are drawn from the core's model there too (forwarder.h).
#include "platform/macos/status_menu.h"

#import <AppKit/AppKit.h>

#include "platform/macos/cocoa_values.h"
#include "platform/macos/forwarder.h"
#include "platform/macos/mac_values.h"

namespace lumart::macos {

struct MacStatusMenu::Held {
    NSStatusItem* item = nil;
    NSMenu* menu = nil;
};

MacStatusMenu::MacStatusMenu() = default;
MacStatusMenu::~MacStatusMenu() = default;

bool MacStatusMenu::show(std::string_view name, const MenuModel& model, MenuEvents& events) {
    NSStatusItem* item = [[NSStatusBar systemStatusBar] statusItemWithLength:kStatusItemLength];
    if (!item) return false;

    // An item without a button shows nothing of its own, yet still opens its menu.
    if (NSStatusBarButton* button = item.button) {
        NSImage* image = [NSImage imageWithSystemSymbolName:toNSString(kStatusSymbolName)
                                   accessibilityDescription:toNSString(name)];
        if (image) {
            [image setTemplate:kStatusSymbolIsTemplate];
            button.image = image;
        } else {
            button.title = toNSString(kStatusFallbackTitle);
        }
    }

    LYForwarder* forwarder = sharedForwarder();
    forwarder.menuEvents = &events;
    NSMenu* menu = [[NSMenu alloc] init];
    menu.autoenablesItems = kMenuAutoenablesItems;
    drawMenu(menu, model);
    menu.delegate = forwarder;
    item.menu = menu;

    held_ = std::make_unique<Held>();
    held_->item = item;
    held_->menu = menu;
    return true;
}

}  // namespace lumart::macos
