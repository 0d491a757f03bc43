// The message panel: an NSPanel with one label, made once, hidden until the core shows it.
// Takes the core's display-space frame and turns it into the application kit's screen space.
// Plain C++. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace lumart::macos {

class MacMessagePanel final : public MessagePanel {
public:
    // Makes the panel and its label; the shared application object must exist already.
    MacMessagePanel();
    ~MacMessagePanel() override;
    MacMessagePanel(const MacMessagePanel&) = delete;
    MacMessagePanel& operator=(const MacMessagePanel&) = delete;

    std::optional<Rect> placementArea() override;
    void show(std::string_view text, std::optional<Rect> frame) override;
    void hide() override;

private:
    struct Views;
    std::unique_ptr<Views> views_;
};

}  // namespace lumart::macos
