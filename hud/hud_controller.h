// The heads-up message panel: one message at a time near the top of the main screen. A new
// message replaces the text and cancels the hide the previous one scheduled. The panel's look
// is the backend's; its text, its place and when it hides are decided here.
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
    HUDController(MessagePanel& panel, MainQueue& mainQueue);

    // Shows the text; with a duration in seconds the panel hides that much later unless another
    // message comes first, without one it stays up.
    void show(std::string_view text, std::optional<double> autoHideAfter);

private:
    MessagePanel& panel;
    MainQueue& mainQueue_;
    std::unique_ptr<WorkItem> hideWorkItem;
    WeakAnchor<HUDController> anchor_{this};
};

}  // namespace lumart
