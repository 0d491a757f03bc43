// NSUserDefaults behind the seam: the standard domain, a data value under a key. Plain C++.
// Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace lumart::macos {

class MacPreferences final : public Preferences {
public:
    std::optional<std::string> dataForKey(std::string_view key) override;
    bool setData(std::string_view key, std::string_view bytes) override;
    // Another key of the same domain, "<key>.unreadable-<UTC date and time>" (with "-2",
    // "-3"... when that key holds a value already).
    std::optional<std::string> keepUnreadable(std::string_view key,
                                              std::string_view bytes) override;
};

}  // namespace lumart::macos
