#include "platform/macos/forwarder.h"

#include "platform/macos/status_bar.h"

using lumart::MenuAction;

@implementation LYForwarder

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
    (void)notification;
    if (self.applicationDelegate) self.applicationDelegate->applicationDidFinishLaunching();
}

- (void)menuWillOpen:(NSMenu*)menu {
    lumart::macos::sendMenuWillOpen((__bridge const void*)menu);
}

// The menu keeps its automatic enabling, which decides by this answer rather than by the item's
// own flag: answer with the state the core set, so an item the core disabled stays grey. The
// item's flag is set to the same state too, so the menu shows it whether it validates before or
// after menuWillOpen: rewrites it. The status line has no action: the menu never asks about it
// and shows it disabled.
- (BOOL)validateMenuItem:(NSMenuItem*)menuItem {
    return lumart::macos::coreEnabledState((__bridge const void*)menuItem, menuItem.enabled);
}

- (void)learnNext:(id)sender {
    lumart::macos::sendMenuAction((__bridge const void*)sender, MenuAction::learnNext);
}
- (void)learnPrevious:(id)sender {
    lumart::macos::sendMenuAction((__bridge const void*)sender, MenuAction::learnPrevious);
}
- (void)toggleEnabled:(id)sender {
    lumart::macos::sendMenuAction((__bridge const void*)sender, MenuAction::toggleEnabled);
}
- (void)removeCurrentProfile:(id)sender {
    lumart::macos::sendMenuAction((__bridge const void*)sender, MenuAction::removeCurrentProfile);
}
- (void)checkPermission:(id)sender {
    lumart::macos::sendMenuAction((__bridge const void*)sender, MenuAction::checkPermission);
}
- (void)quit:(id)sender {
    lumart::macos::sendMenuAction((__bridge const void*)sender, MenuAction::quit);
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

}  // namespace lumart::macos
