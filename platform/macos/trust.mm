#include "platform/macos/trust.h"

#import <ApplicationServices/ApplicationServices.h>
#import <Foundation/Foundation.h>

namespace lumart::macos {

bool MacTrust::isProcessTrusted() { return AXIsProcessTrusted(); }

bool MacTrust::isProcessTrustedWithOptions(bool prompt) {
    NSDictionary* options =
        @{(__bridge NSString*)kAXTrustedCheckOptionPrompt : prompt ? @YES : @NO};
    return AXIsProcessTrustedWithOptions((__bridge CFDictionaryRef)options);
}

}  // namespace lumart::macos
