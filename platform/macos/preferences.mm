#include "platform/macos/preferences.h"

#import <Foundation/Foundation.h>

#include "platform/macos/cocoa_values.h"

namespace lumart::macos {

std::optional<std::string> MacPreferences::dataForKey(std::string_view key) {
    @autoreleasepool {
        // nil both when nothing is stored and when the value is not a data value.
        NSData* data = [[NSUserDefaults standardUserDefaults] dataForKey:toNSString(key)];
        if (!data) return std::nullopt;
        return std::string(static_cast<const char*>(data.bytes), data.length);
    }
}

bool MacPreferences::setData(std::string_view key, std::string_view bytes) {
    @autoreleasepool {
        NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
        NSString* name = toNSString(key);
        NSData* data = [NSData dataWithBytes:bytes.data() length:bytes.size()];
        [defaults setObject:data forKey:name];
        // setObject:forKey: reports nothing; the value read back tells whether it took.
        return [[defaults dataForKey:name] isEqualToData:data];
    }
}

}  // namespace lumart::macos
