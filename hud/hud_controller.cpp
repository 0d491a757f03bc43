#include "hud/hud_controller.h"

namespace lumart {

namespace {

constexpr Rect kContentRect{0, 0, 440, 72};
constexpr double kLabelInset = 18;
constexpr double kGapBelowTop = 26;
constexpr Color kBackground{0, 0, 0, 0.84};
constexpr Color kText{1, 1, 1, 1};
constexpr double kFontSize = 16;
constexpr int kMaximumLines = 2;

}  // namespace

HUDController::HUDController(Screens& screens, MainQueue& mainQueue)
    : screens_(screens),
      mainQueue_(mainQueue),
      panel(screens.createPanel(kContentRect, kWindowStyleMaskNonactivatingPanel,
                                kBackingStoreBuffered, false)) {
    // Floats above ordinary windows on every space, beside full-screen applications too, takes
    // no clicks and never activates the agent.
    panel->setLevel(kFloatingWindowLevel);
    panel->setCollectionBehavior(kCollectionBehaviorCanJoinAllSpaces |
                                 kCollectionBehaviorFullScreenAuxiliary);
    panel->setOpaque(false);
    panel->setBackgroundColor(kBackground);
    panel->setHasShadow(true);
    panel->setIgnoresMouseEvents(true);
    panel->setHidesOnDeactivate(false);

    label = screens.createLabel("");
    label->setTextColor(kText);
    label->setFont(kFontSize, FontWeight::semibold);
    label->setAlignment(TextAlignment::center);
    label->setMaximumNumberOfLines(kMaximumLines);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);

    if (panel->hasContentView()) {
        panel->addSubview(*label);
        panel->activateLabelConstraints(*label, kLabelInset, -kLabelInset, 0);
    }
}

void HUDController::show(std::string_view text, std::optional<double> autoHideAfter) {
    // A hide pending for an earlier message never runs, so it cannot hide this one.
    if (hideWorkItem) hideWorkItem->cancel();
    label->setStringValue(text);

    // Application kit screen space: centred on the visible frame, just under its top edge.
    if (const auto visible = screens_.mainScreenVisibleFrame()) {
        const Rect frame = panel->frame();
        panel->setFrameOrigin({rectMidX(*visible) - 0.5 * rectWidth(frame),
                               rectMaxY(*visible) - rectHeight(frame) - kGapBelowTop});
    }
    panel->orderFrontRegardless();

    if (!autoHideAfter) return;
    hideWorkItem = mainQueue_.scheduleAfter(*autoHideAfter, [weak = anchor_.weak()] {
        if (auto self = weak.lock()) (*self)->panel->orderOut();
    });
}

}  // namespace lumart
