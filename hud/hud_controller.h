// The heads-up message panel: one dark, click-through, floating panel with one label, near the
// top of the main screen. One message is visible at a time; a new message replaces the text and
// cancels the hide the previous one scheduled.
//
// Owned by the AppDelegate for the whole run; main thread only. The hide runs on the main queue
// and holds the controller weakly.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "hud/weak_anchor.h"
#include "platform/platform.h"

namespace lumart {

class HUDController {
public:
    HUDController(Screens& screens, MainQueue& mainQueue);

    // Shows the text; with a duration in seconds the panel hides that much later unless another
    // message comes first, without one it stays up.
    void show(std::string_view text, std::optional<double> autoHideAfter);

private:
    Screens& screens_;
    MainQueue& mainQueue_;
    std::unique_ptr<Panel> panel;
    std::unique_ptr<Label> label;
    std::unique_ptr<WorkItem> hideWorkItem;
    WeakAnchor<HUDController> anchor_{this};
};

}  // namespace lumart
