// Clicks and the pointer: what the agent posts, recorded and passed back through the watch like
// hardware input, and where the pointer is.
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_state.h"

namespace lumart::sim {

using namespace quartz;

// An event the agent posted: recorded, and passed through the watch like hardware input.
void SimDesktop::post(EventType type, Point location) {
    ++counters.eventPosts;
    state_->posted.push_back(PostedEvent{type, location, MouseButton::left});
    Event event;
    event.type = type;
    event.location = location;
    deliver(event, true);
}

const std::vector<PostedEvent>& SimDesktop::postedEvents() const { return state_->posted; }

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
