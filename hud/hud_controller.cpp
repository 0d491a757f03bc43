#include "hud/hud_controller.h"

namespace lumart {

namespace {

// How far below the top of the placement area the panel's top edge sits.
constexpr double kGapBelowTop = 26;

}  // namespace

HUDController::HUDController(MessagePanel& panel, MainQueue& mainQueue)
    : panel(panel), mainQueue_(mainQueue) {}

void HUDController::show(std::string_view text, std::optional<double> autoHideAfter) {
    // A hide pending for an earlier message never runs, so it cannot hide this one.
    if (hideWorkItem) hideWorkItem->cancel();

    // Centred on the area, just under its top edge; without an area the panel stays put.
    std::optional<Rect> frame;
    if (const auto area = panel.placementArea()) {
        frame = Rect{rectMidX(*area) - 0.5 * kMessagePanelWidth, rectMinY(*area) + kGapBelowTop,
                     kMessagePanelWidth, kMessagePanelHeight};
    }
    panel.show(text, frame);

    if (!autoHideAfter) return;
    hideWorkItem = mainQueue_.scheduleAfter(*autoHideAfter, [weak = anchor_.weak()] {
        if (auto self = weak.lock()) (*self)->panel.hide();
    });
}

}  // namespace lumart
