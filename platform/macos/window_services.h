// Quartz Window Services behind the seam: the on-screen window list as the core's records.
// Plain C++. Main thread only.
#pragma once

#include <optional>
#include <vector>

#include "platform/platform.h"

namespace lumart::macos {

class MacWindowServices final : public WindowServices {
public:
    std::optional<std::vector<WindowInfo>> copyWindowInfo(WindowListOptions options,
                                                          WindowID relativeToWindow) override;
};

}  // namespace lumart::macos
