#include "platform/macos/alert.h"

#import <AppKit/AppKit.h>

#include "platform/macos/cocoa_values.h"

namespace lumart::macos {

namespace {

// An accessory application is never active of itself: without this the alert would open behind
// the application in front.
void activateIgnoringOtherApps() {
    NSApplication* application = [NSApplication sharedApplication];
    // From macOS 14 on, `activate` replaces activateIgnoringOtherApps:, which Apple is phasing
    // out. The system the app runs on is asked for its version rather than through @available:
    // that check needs a helper of the compiler's runtime library, which only Apple's toolchain
    // ships, and the app links nothing outside the SDK. The message is sent by name, so the 13
    // SDK, which does not declare `activate`, builds it too.
    const NSOperatingSystemVersion sonoma{14, 0, 0};
    if ([[NSProcessInfo processInfo] isOperatingSystemAtLeastVersion:sonoma] &&
        [application respondsToSelector:@selector(activate)]) {
        [application performSelector:@selector(activate)];
        return;
    }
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
