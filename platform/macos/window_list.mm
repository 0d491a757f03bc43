// The window list, converted once into WindowInfo records. Each of the four entries is checked
// for its kind; one that is missing or of another kind leaves its field absent, and the core
// decides what that means. kCGWindowName, the one entry that needs Screen Recording, is never
// read.
//
// The list holds every layer (the Dock, the menu bar, floating panels) but does not say which
// windows let clicks through. For the agent's own windows AppKit knows: the message panel
// ignores mouse events, so a click on it lands on the window beneath. Other processes' windows
// are taken as taking clicks.
#include "platform/macos/window_list.h"

#import <AppKit/AppKit.h>
#import <CoreGraphics/CoreGraphics.h>
#import <Foundation/Foundation.h>

#include "platform/macos/cocoa_values.h"
#include "platform/macos/mac_values.h"

namespace lumart::macos {

// The figures of mac_values.h are the SDK's.
static_assert(kWindowListOptions ==
              (kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements));
static_assert(kWindowListRelativeTo == kCGNullWindowID);

namespace {

NSNumber* numberEntry(NSDictionary* dictionary, id key) {
    id value = dictionary[key];
    return [value isKindOfClass:[NSNumber class]] ? value : nil;
}

// Present only when the entry is a dictionary holding all four of X, Y, Width and Height as
// numbers, read as they are: nothing rounded, nothing clamped.
std::optional<Rect> boundsEntry(NSDictionary* window) {
    id value = window[(__bridge NSString*)kCGWindowBounds];
    if (![value isKindOfClass:[NSDictionary class]]) return std::nullopt;
    NSDictionary* bounds = value;
    NSNumber* x = numberEntry(bounds, @"X");
    NSNumber* y = numberEntry(bounds, @"Y");
    NSNumber* width = numberEntry(bounds, @"Width");
    NSNumber* height = numberEntry(bounds, @"Height");
    if (!x || !y || !width || !height) return std::nullopt;
    return Rect{x.doubleValue, y.doubleValue, width.doubleValue, height.doubleValue};
}

// Whether a window of the agent's own, by its window-server number, ignores mouse events.
bool ownWindowLetsClicksThrough(NSDictionary* window) {
    NSNumber* number = numberEntry(window, (__bridge NSString*)kCGWindowNumber);
    if (!number) return false;
    NSWindow* own = [[NSApplication sharedApplication] windowWithWindowNumber:number.integerValue];
    return own && own.ignoresMouseEvents;
}

WindowInfo windowInfo(NSDictionary* window, pid_t ownPID) {
    WindowInfo info;
    if (NSNumber* pid = numberEntry(window, (__bridge NSString*)kCGWindowOwnerPID))
        info.ownerPID = pid.intValue;
    if (info.ownerPID && *info.ownerPID == ownPID)
        info.letsClicksThrough = ownWindowLetsClicksThrough(window);
    if (NSNumber* layer = numberEntry(window, (__bridge NSString*)kCGWindowLayer))
        info.layer = layer.longLongValue;
    info.bounds = boundsEntry(window);
    id name = window[(__bridge NSString*)kCGWindowOwnerName];
    if ([name isKindOfClass:[NSString class]]) info.ownerName = toString(name);
    return info;
}

}  // namespace

std::optional<std::vector<WindowInfo>> MacWindowList::windowsFrontToBack() {
    @autoreleasepool {
        id copied = CFBridgingRelease(CGWindowListCopyWindowInfo(
            static_cast<CGWindowListOption>(kWindowListOptions), kWindowListRelativeTo));
        if (![copied isKindOfClass:[NSArray class]]) return std::nullopt;
        NSArray* list = copied;
        std::vector<WindowInfo> windows;
        windows.reserve(list.count);
        const pid_t ownPID = [NSProcessInfo processInfo].processIdentifier;
        for (id window in list) {
            // A list that is not all dictionaries is not a window list.
            if (![window isKindOfClass:[NSDictionary class]]) return std::nullopt;
            windows.push_back(windowInfo(window, ownPID));
        }
        return windows;
    }
}

std::optional<std::vector<Rect>> MacWindowList::monitorAreas() {
    constexpr uint32_t kMostDisplays = 32;
    CGDirectDisplayID displays[kMostDisplays];
    uint32_t count = 0;
    if (CGGetActiveDisplayList(kMostDisplays, displays, &count) != kCGErrorSuccess || count == 0) {
        return std::nullopt;
    }
    std::vector<Rect> areas;
    areas.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const CGRect bounds = CGDisplayBounds(displays[i]);
        areas.push_back(
            Rect{bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height});
    }
    return areas;
}

}  // namespace lumart::macos
