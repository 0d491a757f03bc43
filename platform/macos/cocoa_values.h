// Conversions between the core's values and Foundation's, used by every service file at its
// boundary. Objective-C++ only: the core never includes this header.
#pragma once

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace lumart::macos {

// Text that is not valid UTF-8 becomes the empty string rather than nil, so no setter is ever
// handed nil where it expects a string.
inline NSString* toNSString(std::string_view text) {
    NSString* string = [[NSString alloc] initWithBytes:text.data()
                                                length:text.size()
                                              encoding:NSUTF8StringEncoding];
    return string ? string : @"";
}

inline std::string toString(NSString* string) {
    const char* bytes = string ? string.UTF8String : nullptr;
    return bytes ? std::string(bytes) : std::string();
}

// Absent stays absent; present text is converted.
inline std::optional<std::string> toOptionalString(NSString* string) {
    if (!string) return std::nullopt;
    return toString(string);
}

inline Rect toRect(NSRect rect) {
    return {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
}

inline NSRect toNSRect(Rect rect) { return NSMakeRect(rect.x, rect.y, rect.width, rect.height); }

}  // namespace lumart::macos

#endif  // __OBJC__
