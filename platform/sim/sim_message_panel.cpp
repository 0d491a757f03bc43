// The message panel and the main screen. The core places the panel in display space; the
// panel's origin and frame read back here in the application kit's screen space (origin at the
// bottom-left of the main display, y up), as the scenario suites were written against it, and the
// main screen's visible frame is set in that space too.
#include <string>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_state.h"

namespace lumart::sim {

namespace {

// The same rectangle in the other space: the two flip about the main display's height.
Rect flipped(Rect r, double displayHeight) {
    return {rectMinX(r), displayHeight - rectMinY(r) - rectHeight(r), rectWidth(r), rectHeight(r)};
}

// The panel floats above ordinary windows at the application kit's floating level.
constexpr std::int64_t kPanelLayer = 3;

}  // namespace

std::optional<Rect> SimDesktop::placementArea() {
    ++counters.widgetCalls;
    if (!mainScreen) return std::nullopt;
    return flipped(*mainScreen, mainDisplayHeight);
}

void SimDesktop::show(std::string_view text, std::optional<Rect> frame) {
    ++counters.widgetCalls;
    ++state_->panelOrderFronts;
    state_->panelText = std::string(text);
    if (frame) state_->panelFrame = flipped(*frame, mainDisplayHeight);
    state_->panelVisible = true;
}

void SimDesktop::hide() {
    ++counters.widgetCalls;
    state_->panelVisible = false;
}

std::optional<SimWindow> panelWindow(const SimDesktop::State& state) {
    if (!state.panelVisible) return std::nullopt;
    SimWindow window =
        WindowInfo{state.desktop.ownPID, kPanelLayer,
                   flipped(state.panelFrame, state.desktop.mainDisplayHeight), std::nullopt};
    window.letsClicksThrough = true;
    return window;
}

bool SimDesktop::panelVisible() const { return state_->panelVisible; }

std::string SimDesktop::panelText() const { return state_->panelText; }

Point SimDesktop::panelOrigin() const { return {state_->panelFrame.x, state_->panelFrame.y}; }

Rect SimDesktop::panelFrame() const { return state_->panelFrame; }

int SimDesktop::panelOrderFronts() const { return state_->panelOrderFronts; }

}  // namespace lumart::sim
