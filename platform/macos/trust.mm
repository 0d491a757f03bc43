#include "platform/macos/trust.h"

#import <ApplicationServices/ApplicationServices.h>
#import <Carbon/Carbon.h>
#import <CoreGraphics/CoreGraphics.h>
#import <Foundation/Foundation.h>

namespace lumart::macos {

bool MacTrust::isProcessTrusted() { return AXIsProcessTrusted(); }

bool MacTrust::isProcessTrustedWithOptions(bool prompt) {
    NSDictionary* options =
        @{(__bridge NSString*)kAXTrustedCheckOptionPrompt : prompt ? @YES : @NO};
    return AXIsProcessTrustedWithOptions((__bridge CFDictionaryRef)options);
}

// The request shows the system's prompt only the first time for a given signature of the app;
// after that it answers at once, and the user goes to System Settings, as the alert says.
bool MacTrust::mayListenToEvents(bool prompt) {
    if (CGPreflightListenEventAccess()) return true;
    return prompt && CGRequestListenEventAccess();
}

bool MacTrust::mayPostEvents(bool prompt) {
    if (CGPreflightPostEventAccess()) return true;
    return prompt && CGRequestPostEventAccess();
}

bool MacTrust::isSecureInputOn() { return IsSecureEventInputEnabled(); }

}  // namespace lumart::macos
