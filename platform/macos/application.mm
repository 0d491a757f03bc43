#include "platform/macos/application.h"

#include <cstdlib>

#include <Availability.h>

#import <AppKit/AppKit.h>

#include "platform/macos/cocoa_values.h"
#include "platform/macos/forwarder.h"

namespace lumart::macos {

namespace {

NSApplication* sharedApplication() {
    NSApplication* application = [NSApplication sharedApplication];
    if (!application) std::abort();  // no application object: a broken system
    return application;
}

NSApplicationActivationPolicy toNSActivationPolicy(ActivationPolicy policy) {
    switch (policy) {
        case ActivationPolicy::regular:
            return NSApplicationActivationPolicyRegular;
        case ActivationPolicy::accessory:
            return NSApplicationActivationPolicyAccessory;
        case ActivationPolicy::prohibited:
            return NSApplicationActivationPolicyProhibited;
    }
    return NSApplicationActivationPolicyAccessory;
}

}  // namespace

MacApplication::MacApplication() { sharedApplication(); }

void MacApplication::setDelegate(ApplicationDelegate* delegate) {
    LYForwarder* forwarder = sharedForwarder();
    forwarder.applicationDelegate = delegate;
    sharedApplication().delegate = delegate ? forwarder : nil;
}

void MacApplication::run() { [sharedApplication() run]; }

void MacApplication::setActivationPolicy(ActivationPolicy policy) {
    [sharedApplication() setActivationPolicy:toNSActivationPolicy(policy)];
}

void MacApplication::activateIgnoringOtherApps(bool flag) {
    NSApplication* application = sharedApplication();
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
    [application activateIgnoringOtherApps:flag];
}

int MacApplication::runModalAlert(const AlertContent& content) {
    NSAlert* alert = [[NSAlert alloc] init];
    alert.messageText = toNSString(content.messageText);
    alert.informativeText = toNSString(content.informativeText);
    for (const auto& title : content.buttonTitles)
        [alert addButtonWithTitle:toNSString(title)];
    const NSModalResponse response = [alert runModal];
    return static_cast<int>(response - NSAlertFirstButtonReturn);
}

void MacApplication::terminate() { [sharedApplication() terminate:nil]; }

}  // namespace lumart::macos
