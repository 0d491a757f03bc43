// Quartz Event Services and Window Services as the macOS backend uses them.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#import <CoreFoundation/CoreFoundation.h>
#import <CoreGraphics/CGGeometry.h>

// --- Events -----------------------------------------------------------------------------------

typedef struct CF_BRIDGED_TYPE(id) __CGEvent* CGEventRef;
typedef struct CF_BRIDGED_TYPE(id) __CGEventSource* CGEventSourceRef;
typedef struct __CGEventTapProxy* CGEventTapProxy;

typedef CF_ENUM(uint32_t, CGEventType) {
    kCGEventNull = 0,
    kCGEventLeftMouseDown = 1,
    kCGEventLeftMouseUp = 2,
    kCGEventRightMouseDown = 3,
    kCGEventRightMouseUp = 4,
    kCGEventMouseMoved = 5,
    kCGEventLeftMouseDragged = 6,
    kCGEventRightMouseDragged = 7,
    kCGEventKeyDown = 10,
    kCGEventKeyUp = 11,
    kCGEventFlagsChanged = 12,
    kCGEventScrollWheel = 22,
    kCGEventTabletPointer = 23,
    kCGEventTabletProximity = 24,
    kCGEventOtherMouseDown = 25,
    kCGEventOtherMouseUp = 26,
    kCGEventOtherMouseDragged = 27,
    kCGEventTapDisabledByTimeout = 0xFFFFFFFE,
    kCGEventTapDisabledByUserInput = 0xFFFFFFFF,
};

typedef uint64_t CGEventMask;
#define CGEventMaskBit(eventType) ((CGEventMask)1 << (eventType))

typedef CF_OPTIONS(uint64_t, CGEventFlags) {
    kCGEventFlagMaskShift = 0x00020000,
    kCGEventFlagMaskControl = 0x00040000,
    kCGEventFlagMaskAlternate = 0x00080000,
    kCGEventFlagMaskCommand = 0x00100000,
};

typedef CF_ENUM(uint32_t, CGEventField) {
    kCGMouseEventNumber = 0,
    kCGMouseEventClickState = 1,
    kCGKeyboardEventAutorepeat = 8,
    kCGKeyboardEventKeycode = 9,
    kCGKeyboardEventKeyboardType = 10,
};

typedef CF_ENUM(uint32_t, CGEventTapLocation) {
    kCGHIDEventTap = 0,
    kCGSessionEventTap = 1,
};

typedef CF_ENUM(uint32_t, CGEventTapPlacement) {
    kCGHeadInsertEventTap = 0,
};

typedef CF_ENUM(uint32_t, CGEventTapOptions) {
    kCGEventTapOptionDefault = 0x00000000,
};

typedef CF_ENUM(uint32_t, CGMouseButton) {
    kCGMouseButtonLeft = 0,
};

typedef CF_ENUM(int32_t, CGEventSourceStateID) {
    kCGEventSourceStateHIDSystemState = 1,
};

// Returning the event passes it on and NULL swallows it. A slow callback holds up input until the
// system switches the tap off and reports that with the timeout type.
typedef CGEventRef (*CGEventTapCallBack)(CGEventTapProxy proxy, CGEventType type, CGEventRef event,
                                         void* userInfo);

extern "C" {

// NULL when the system refuses the tap. Otherwise the port needs a run-loop source before the
// callback can run, and userInfo must stay valid as long as the tap can deliver.
CFMachPortRef CGEventTapCreate(CGEventTapLocation tap, CGEventTapPlacement place,
                               CGEventTapOptions options, CGEventMask eventsOfInterest,
                               CGEventTapCallBack callback, void* userInfo);
void CGEventTapEnable(CFMachPortRef tap, bool enable);
bool CGEventTapIsEnabled(CFMachPortRef tap);

// Listening to and posting events, as the privacy settings grant them (Input Monitoring;
// Accessibility for posting).
bool CGPreflightListenEventAccess(void) LY_MACOS_INTRODUCED(10.15);
bool CGRequestListenEventAccess(void) LY_MACOS_INTRODUCED(10.15);
bool CGPreflightPostEventAccess(void) LY_MACOS_INTRODUCED(10.15);
bool CGRequestPostEventAccess(void) LY_MACOS_INTRODUCED(10.15);

CGEventFlags CGEventGetFlags(CGEventRef event);
int64_t CGEventGetIntegerValueField(CGEventRef event, CGEventField field);
void CGEventSetIntegerValueField(CGEventRef event, CGEventField field, int64_t value);
CGPoint CGEventGetLocation(CGEventRef event);
CGEventRef CGEventCreate(CGEventSourceRef source);

CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID stateID);
// The button argument matters only for the other-mouse types; for left and right the type itself
// decides.
CGEventRef CGEventCreateMouseEvent(CGEventSourceRef source, CGEventType mouseType,
                                   CGPoint mouseCursorPosition, CGMouseButton mouseButton);
void CGEventPost(CGEventTapLocation tap, CGEventRef event);

}  // extern "C"

// --- Windows ----------------------------------------------------------------------------------

typedef uint32_t CGWindowID;
#define kCGNullWindowID ((CGWindowID)0)

typedef CF_OPTIONS(uint32_t, CGWindowListOption) {
    kCGWindowListOptionAll = 0,
    kCGWindowListOptionOnScreenOnly = (1 << 0),
    kCGWindowListOptionOnScreenAboveWindow = (1 << 1),
    kCGWindowListOptionOnScreenBelowWindow = (1 << 2),
    kCGWindowListOptionIncludingWindow = (1 << 3),
    kCGWindowListExcludeDesktopElements = (1 << 4),
};

extern "C" {

// Keys of the window dictionaries.
extern const CFStringRef kCGWindowOwnerPID;
extern const CFStringRef kCGWindowLayer;
// Unlike the number and string entries, this one is a nested dictionary with X, Y, Width and
// Height.
extern const CFStringRef kCGWindowBounds;
extern const CFStringRef kCGWindowOwnerName;
extern const CFStringRef kCGWindowNumber;

// A Copy function, so the caller owns the array and CFBridgingRelease can pass it to ARC; NULL
// means no list. Options combine by bit: 1 | 16 = 17 gives on-screen windows without desktop
// elements.
CFArrayRef CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relativeToWindow);

}  // extern "C"

// --- Displays ---------------------------------------------------------------------------------

typedef uint32_t CGDirectDisplayID;

typedef CF_ENUM(int32_t, CGError) {
    kCGErrorSuccess = 0,
    kCGErrorFailure = 1000,
    kCGErrorIllegalArgument = 1001,
    kCGErrorInvalidConnection = 1002,
    kCGErrorInvalidContext = 1003,
    kCGErrorCannotComplete = 1004,
    kCGErrorNotImplemented = 1006,
    kCGErrorRangeCheck = 1007,
    kCGErrorTypeCheck = 1008,
    kCGErrorInvalidOperation = 1010,
    kCGErrorNoneAvailable = 1011,
};

extern "C" {

// The displays that can be drawn on, the main one first; `activeDisplays` may be null to ask
// only for the count.
CGError CGGetActiveDisplayList(uint32_t maxDisplays, CGDirectDisplayID* activeDisplays,
                               uint32_t* displayCount);
// A display's bounds in the global display space (origin at the main display's top-left
// corner, y down).
CGRect CGDisplayBounds(CGDirectDisplayID display);

}  // extern "C"
