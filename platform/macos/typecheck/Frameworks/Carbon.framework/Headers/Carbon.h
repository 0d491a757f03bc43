// Carbon as the macOS backend uses it: whether secure event input is on (HIToolbox's Carbon
// Event Manager).
#pragma once

#import <CoreFoundation/CoreFoundation.h>

extern "C" {

Boolean IsSecureEventInputEnabled(void) LY_MACOS_INTRODUCED(10.3);

}  // extern "C"
