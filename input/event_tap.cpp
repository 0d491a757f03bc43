// The one event tap: session-wide, at the head, active, left-mouse-downs and key-downs only.
// Once made it stays for the rest of the run; nothing disables or removes it.
#include "app/app_delegate.h"

namespace lumart {

namespace {

constexpr EventMask kTapMask = eventMaskBit(kEventLeftMouseDown) | eventMaskBit(kEventKeyDown);

}  // namespace

Event* eventTapCallback(EventTapProxy*, EventType type, Event* event, void* userInfo) {
    if (!userInfo) return event;
    return static_cast<AppDelegate*>(userInfo)->handleEvent(type, event);
}

void AppDelegate::installEventTap() {
    if (!platform_.accessibility.isProcessTrusted()) return;
    if (eventTap) return;
    auto tap = platform_.events.createEventTap(
        EventTapLocation::session, EventTapPlacement::headInsert, EventTapOptions::defaultTap,
        kTapMask, &eventTapCallback, this);
    if (!tap) return;
    auto source = platform_.events.createRunLoopSource(*tap, kRunLoopSourceOrderDefault);
    if (!source) {
        // A tap nobody services would make the window server wait on every key and click
        // until it gave up on the tap. Drop it: eventTap stays absent, so the permission gate
        // reports the failure and the next attempt starts afresh.
        return;
    }
    eventTap = std::move(tap);
    runLoopSource = std::move(source);
    platform_.events.addSourceToMainRunLoop(*runLoopSource);
    platform_.events.setTapEnabled(*eventTap, true);
}

}  // namespace lumart
