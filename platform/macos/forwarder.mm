#include "platform/macos/forwarder.h"

#include "platform/macos/status_bar.h"

using lumart::MenuAction;

@implementation LYForwarder

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
    (void)notification;
    if (self.applicationDelegate) self.applicationDelegate->applicationDidFinishLaunching();
}

// The core brings titles and enabled states up to date each time the menu opens. The application
// kit allows changing a menu's items here, before it is drawn (not in menuWillOpen:, when it is
// already being shown).
- (void)menuNeedsUpdate:(NSMenu*)menu {
    lumart::macos::sendMenuNeedsUpdate((__bridge const void*)menu);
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
