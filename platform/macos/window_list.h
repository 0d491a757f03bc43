// Quartz Window Services behind the seam: the on-screen window list as the core's records.
// Plain C++. Main thread only.
#pragma once

#include <optional>
#include <vector>

#include "platform/platform.h"

namespace lumart::macos {

class MacWindowList final : public WindowServices {
public:
    // CGWindowListCopyWindowInfo of the windows on screen, without desktop elements, the whole
    // list (mac_values.h), front to back as Quartz gives it.
    std::optional<std::vector<WindowInfo>> windowsFrontToBack() override;
    // The active displays' bounds (CGGetActiveDisplayList, CGDisplayBounds) in Quartz's global
    // display space, the space of the window list; nothing when Quartz lists none.
    std::optional<std::vector<Rect>> monitorAreas() override;
};

}  // namespace lumart::macos
