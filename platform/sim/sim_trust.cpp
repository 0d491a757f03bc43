// Trust: the Accessibility permission the window server asks before it gives a watch, and the
// system prompt that asks the user for it.
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_state.h"

namespace lumart::sim {

bool SimDesktop::isProcessTrusted() {
    ++counters.trustChecks;
    return trusted;
}

bool SimDesktop::isProcessTrustedWithOptions(bool prompt) {
    ++counters.trustPromptRequests;
    if (prompt && !trusted) ++state_->trustPromptsShown;
    return trusted;
}

int SimDesktop::trustPromptsShown() const { return state_->trustPromptsShown; }

}  // namespace lumart::sim
