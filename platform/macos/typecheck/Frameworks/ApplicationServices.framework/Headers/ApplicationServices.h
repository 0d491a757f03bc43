// Application Services as the macOS backend uses it: Accessibility trust (HIServices), over
// Quartz and Core Foundation.
#pragma once

#import <CoreFoundation/CoreFoundation.h>
#import <CoreGraphics/CoreGraphics.h>

extern "C" {

extern const CFStringRef kAXTrustedCheckOptionPrompt LY_MACOS_INTRODUCED(10.9);

Boolean AXIsProcessTrusted(void);
Boolean AXIsProcessTrustedWithOptions(CFDictionaryRef options) LY_MACOS_INTRODUCED(10.9);

}  // extern "C"
