// The one event tap: session-wide, at the head, active, left-mouse-downs and key-downs only,
// serviced on the main run loop.
#pragma once

#include <memory>
#include <optional>

#include "platform/platform.h"

namespace lumart {

inline constexpr EventMask kEventTapMask =
    eventMaskBit(kEventLeftMouseDown) | eventMaskBit(kEventKeyDown);

// A tap and the run-loop source that services it; one never exists without the other.
struct InstalledEventTap {
    std::unique_ptr<EventTapHandle> tap;
    std::unique_ptr<RunLoopSourceHandle> source;
};

// Makes the tap with `callback` and `userInfo`, makes its source, adds the source to the main
// run loop and switches the tap on. Nothing when the OS refuses the tap, or gives no source: a
// tap nobody services would make the window server wait on every key and click until it gave
// up on the tap, so such a tap is dropped and the next attempt starts afresh.
std::optional<InstalledEventTap> makeEventTap(EventServices& events, EventTapCallback callback,
                                              void* userInfo);

}  // namespace lumart
