// The message panel as a layer surface of the agent's own on the overlay layer: above every
// window, with an empty input region (clicks fall through), never taking the keyboard. Qt has no
// window of that kind on Wayland (a tool window would be tiled by sway like any other), so the
// panel is painted with QPainter into a shared-memory buffer, on the output that holds its middle
// (named as sway names it), else on the focused output. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/wayland/layer_surface.h"
#include "platform/wayland/sway_tree.h"

namespace lumart::wayland {

class SwayWindowServices;
class WaylandClient;

class WaylandMessagePanel final : public MessagePanel {
public:
    WaylandMessagePanel(WaylandClient& client, SwayWindowServices& windows);
    // Where the layout comes from elsewhere than sway's tree (KWin's script, kde_services.h).
    WaylandMessagePanel(WaylandClient& client, std::function<const SwayDesktop&()> desktop);

    // The focused workspace: its output less the bars.
    std::optional<Rect> placementArea() override;
    void show(std::string_view text, std::optional<Rect> frame) override;
    void hide() override;

private:
    void paint(unsigned char* pixels, int width, int height, int stride);

    WaylandClient& client_;
    std::function<const SwayDesktop&()> desktop_;
    LayerSurface surface_;
    std::string text_;
    std::optional<Rect> lastFrame_;
};

}  // namespace lumart::wayland
