// The arrows and the teaching click as Quartz delivers them: one active session event tap,
// serviced on the main run loop, and the pointer. Plain C++; the tap itself lives in
// event_tap.mm. Main thread only: the tap's source is on the main run loop, so its callback runs
// there too.
#pragma once

#include <memory>
#include <optional>

#include "platform/platform.h"

namespace lumart::macos {

class MacInput final : public Input {
public:
    // A session tap at the head, active, hearing left-mouse-downs and key-downs, its source on
    // the main run loop in the common modes, switched on; nullptr when Quartz refuses the tap (no
    // Accessibility trust) or gives it no source. A tap nobody services would make the window
    // server wait on every key and click until it gave up on the tap, so such a tap is ended at
    // once and the next attempt starts afresh.
    std::unique_ptr<ArrowWatch> watchArrows(InputHandler& handler) override;
    std::optional<Point> currentPointerLocation() override;
    void movePointer(Point point) override;
};

}  // namespace lumart::macos
