// Core Foundation as the macOS backend uses it: the base types, releasing, and the run loop
// with the mach-port source an event tap gives.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include <os/availability.h>

#import <objc/objc.h>

// Enumerations with a fixed underlying type, and option sets: in C++ an option set is a plain
// integer typedef with unnamed enumerators, so `A | B` (an integer in C++) still converts to it.
#define CF_ENUM(_type, _name)                                                                      \
    enum _name : _type _name;                                                                      \
    enum _name : _type
#define CF_OPTIONS(_type, _name)                                                                   \
    _type _name;                                                                                   \
    enum : _type
#define CF_BRIDGED_TYPE(T) __attribute__((objc_bridge(T)))

// From MacTypes: the classic 8-bit Boolean the C APIs return.
typedef unsigned char Boolean;

typedef long CFIndex;
typedef const void* CFTypeRef;

typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct CF_BRIDGED_TYPE(NSString) __CFString* CFStringRef;
typedef const struct CF_BRIDGED_TYPE(NSArray) __CFArray* CFArrayRef;
typedef const struct CF_BRIDGED_TYPE(NSDictionary) __CFDictionary* CFDictionaryRef;
typedef struct __CFMachPort* CFMachPortRef;
typedef struct __CFRunLoop* CFRunLoopRef;
typedef struct __CFRunLoopSource* CFRunLoopSourceRef;
typedef CFStringRef CFRunLoopMode;

extern "C" {

extern const CFAllocatorRef kCFAllocatorDefault;
extern const CFRunLoopMode kCFRunLoopCommonModes;

void CFRelease(CFTypeRef cf);

CFRunLoopRef CFRunLoopGetMain(void);
void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef allocator, CFMachPortRef port,
                                                 CFIndex order);
void CFMachPortInvalidate(CFMachPortRef port);

}  // extern "C"
