// Clicks and the pointer: what the agent posts, recorded and passed back through the watch like
// hardware input, and where the pointer is.
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_state.h"

namespace lumart::sim {

using namespace quartz;

// An event the agent posted: recorded, and passed through the watch like hardware input.
void SimDesktop::post(EventType type, Point location) {
    ++counters.eventPosts;
    if (type == kEventLeftMouseDown || type == kEventLeftMouseUp) {
        for (const SimWindow& window : windows) {
            if (!window.onScreen || window.desktopElement || window.letsClicksThrough ||
                !window.bounds || !rectContainsPoint(*window.bounds, location)) {
                continue;
            }
            if (window.refusesInput) {
                ++state_->droppedClicks;
                return;
            }
            break;
        }
    }
    state_->posted.push_back(PostedEvent{type, location, MouseButton::left});
    Event event;
    event.type = type;
    event.location = location;
    deliver(event, true);
}

const std::vector<PostedEvent>& SimDesktop::postedEvents() const { return state_->posted; }

int SimDesktop::droppedClicks() const { return state_->droppedClicks; }

Point SimDesktop::pointerLocation() const { return state_->pointer; }

std::optional<Point> SimDesktop::currentPointerLocation() {
    state_->inputLog.push_back("currentPointerLocation");
    return state_->pointer;
}

void SimDesktop::movePointer(Point point) {
    state_->inputLog.push_back("movePointer");
    post(kEventMouseMoved, point);
}

}  // namespace lumart::sim
