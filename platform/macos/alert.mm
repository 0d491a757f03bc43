#include "platform/macos/alert.h"

#include <Availability.h>

#import <AppKit/AppKit.h>

#include "platform/macos/cocoa_values.h"

namespace lumart::macos {

namespace {

// An accessory application is never active of itself: without this the alert would open behind
// the application in front.
void activateIgnoringOtherApps() {
    NSApplication* application = [NSApplication sharedApplication];
    // NOTE: from macOS 14 on, `activate` replaces activateIgnoringOtherApps:, which Apple is
    // phasing out. `activate` is declared from the macOS 14 SDK on, so the call is chosen twice: by
    // the SDK when compiling (the 13 SDK of older command-line tools has no such selector), and by
    // the system the app runs on.
#if __MAC_OS_X_VERSION_MAX_ALLOWED >= 140000
    if (@available(macOS 14, *)) {
        [application activate];
        return;
    }
#endif
    [application activateIgnoringOtherApps:YES];
}

}  // namespace

int runAlert(const AlertContent& content) {
    activateIgnoringOtherApps();
    NSAlert* alert = [[NSAlert alloc] init];
    alert.messageText = toNSString(content.messageText);
    alert.informativeText = toNSString(content.informativeText);
    for (const auto& title : content.buttonTitles)
        [alert addButtonWithTitle:toNSString(title)];
    const NSModalResponse response = [alert runModal];
    return static_cast<int>(response - NSAlertFirstButtonReturn);
}

}  // namespace lumart::macos
