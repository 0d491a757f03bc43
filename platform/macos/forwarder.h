// The one Objective-C object the application kit talks to: the application's delegate, every
// menu's delegate and every action item's target. It forwards each message to the C++ object
// the core registered. Objective-C++ only: the core never includes this header.
#pragma once

#ifdef __OBJC__

#import <AppKit/AppKit.h>

#include "platform/platform.h"

@interface LYForwarder : NSObject <NSApplicationDelegate, NSMenuDelegate>
// Told when launching has finished; not owned.
@property(nonatomic) lumart::ApplicationDelegate* applicationDelegate;
// The action messages, one per menu command; each goes to the target the core set on the item
// that sent it.
- (void)learnNext:(id)sender;
- (void)learnPrevious:(id)sender;
- (void)toggleEnabled:(id)sender;
- (void)removeCurrentProfile:(id)sender;
- (void)checkPermission:(id)sender;
- (void)quit:(id)sender;
@end

namespace lumart::macos {

// The process-wide forwarder. The application's and the menus' delegate properties are weak:
// this keeps it alive for the whole run.
LYForwarder* sharedForwarder();

// The action message of a menu command.
SEL selectorForAction(MenuAction action);

}  // namespace lumart::macos

#endif  // __OBJC__
