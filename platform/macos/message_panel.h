// The HUD's panel and label, and the main screen, behind the seam. Geometry is in the
// application kit's screen space (origin bottom-left, y up), as the seam's Panel says. Plain
// C++. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace lumart::macos {

class MacScreens final : public Screens {
public:
    std::unique_ptr<Panel> createPanel(Rect contentRect, std::uint64_t styleMask, int backing,
                                       bool defer) override;
    std::unique_ptr<Label> createLabel(std::string_view text) override;
    std::optional<Rect> mainScreenVisibleFrame() override;
};

}  // namespace lumart::macos
