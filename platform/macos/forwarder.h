// The one Objective-C object the application kit talks to: the application's delegate, the
// status menu's delegate and every action item's target. It forwards each message to the C++
// object the core gave: launching to the application delegate (once the accessory activation
// policy is set), the menu's openings and picks to the menu's events. Objective-C++ only: the
// core never includes this header.
#pragma once

#ifdef __OBJC__

#import <AppKit/AppKit.h>

#include "platform/platform.h"

@interface LYForwarder : NSObject <NSApplicationDelegate, NSMenuDelegate>
// Told when launching has finished; not owned.
@property(nonatomic) lumart::ApplicationDelegate* applicationDelegate;
// Asked for the model each time the status menu is about to be drawn, and told of each pick;
// not owned.
@property(nonatomic) lumart::MenuEvents* menuEvents;
// The action messages, one per menu command.
- (void)learnNext:(id)sender;
- (void)learnPrevious:(id)sender;
- (void)toggleEnabled:(id)sender;
- (void)removeCurrentProfile:(id)sender;
- (void)checkPermission:(id)sender;
- (void)quit:(id)sender;
@end

namespace lumart::macos {

// The process-wide forwarder. The application's and the menu's delegate properties and the
// items' targets are weak: this keeps it alive for the whole run.
LYForwarder* sharedForwarder();

// The action message of a menu command.
SEL selectorForAction(MenuAction action);

// Makes the menu's items say what the model says. When they are the model's entries already
// (the same count, with the separators in the same places), each takes its entry's title,
// action, shortcut and enabled state in place; otherwise the menu's items are made anew, one per
// entry. An entry without an action is greyed out, whatever its `enabled`; every item with an
// action has the forwarder as its target.
void drawMenu(NSMenu* menu, const MenuModel& model);

}  // namespace lumart::macos

#endif  // __OBJC__
