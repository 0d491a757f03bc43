/*
 * Creates the tap, then its run-loop source, and switches the tap on only once the main run loop
 * can service it.
 */
#include "input/event_tap.h"

#include <utility>

namespace lumart {

std::optional<InstalledEventTap> makeEventTap(EventServices& events, EventTapCallback callback,
                                              void* userInfo) {
    auto tap =
        events.createEventTap(EventTapLocation::session, EventTapPlacement::headInsert,
                              EventTapOptions::defaultTap, kEventTapMask, callback, userInfo);
    if (!tap) return std::nullopt;
    auto source = events.createRunLoopSource(*tap, kRunLoopSourceOrderDefault);
    // The local handle still owns the tap, so returning here destroys it.
    if (!source) return std::nullopt;
    events.addSourceToMainRunLoop(*source);
    events.setTapEnabled(*tap, true);
    return InstalledEventTap{std::move(tap), std::move(source)};
}

}  // namespace lumart
