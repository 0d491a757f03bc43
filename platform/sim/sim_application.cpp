// The application object: its delegate, the event loop (the test itself) and termination.
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_state.h"

namespace lumart::sim {

void SimDesktop::setDelegate(ApplicationDelegate* delegate) { state_->appDelegate = delegate; }

ApplicationDelegate* SimDesktop::applicationDelegate() const { return state_->appDelegate; }

void SimDesktop::run() {
    // The sim's event loop is the test itself: running finishes launching and returns.
    if (!state_->launched && state_->appDelegate) {
        state_->launched = true;
        state_->appDelegate->applicationDidFinishLaunching();
    }
}

void SimDesktop::terminate() {
    ++counters.widgetCalls;
    state_->terminated = true;
}

bool SimDesktop::terminated() const { return state_->terminated; }

}  // namespace lumart::sim
