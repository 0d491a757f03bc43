#include "platform/macos/preferences.h"

#import <Foundation/Foundation.h>

#include <cstdio>
#include <ctime>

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

std::optional<std::string> MacPreferences::keepUnreadable(std::string_view key,
                                                          std::string_view bytes) {
    @autoreleasepool {
        NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
        char stamp[32] = "";
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        if (gmtime_r(&now, &utc)) std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
        const std::string base = std::string(key) + ".unreadable-" + stamp;
        NSData* data = [NSData dataWithBytes:bytes.data() length:bytes.size()];
        for (int attempt = 1; attempt <= 100; ++attempt) {
            const std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
            NSString* other = toNSString(name);
            if ([defaults objectForKey:other] != nil) continue;
            [defaults setObject:data forKey:other];
            if (![[defaults dataForKey:other] isEqualToData:data]) break;
            std::fprintf(stderr,
                         "lumart-yon: the preferences value %.*s could not be read as a profile "
                         "table; its bytes are kept under the key %s before the table is stored "
                         "anew\n",
                         static_cast<int>(key.size()), key.data(), name.c_str());
            return name;
        }
        std::fprintf(stderr,
                     "lumart-yon: the preferences value %.*s cannot be read as a profile table, "
                     "and a copy of it could not be kept; it is left as it is\n",
                     static_cast<int>(key.size()), key.data());
        return std::nullopt;
    }
}

}  // namespace lumart::macos
