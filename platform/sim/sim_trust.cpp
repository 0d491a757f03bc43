// Trust: the Accessibility and Input Monitoring permissions the window server asks before it
// gives a watch, posting, the system prompts that ask the user for each, and secure input.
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

bool SimDesktop::mayListenToEvents(bool prompt) {
    ++counters.listenAccessChecks;
    if (prompt && !mayListen) ++state_->listenPromptsShown;
    return mayListen;
}

bool SimDesktop::mayPostEvents(bool prompt) {
    ++counters.postAccessChecks;
    if (prompt && !mayPost) ++state_->postPromptsShown;
    return mayPost;
}

bool SimDesktop::isSecureInputOn() {
    ++counters.secureInputChecks;
    return secureInputOn;
}

int SimDesktop::trustPromptsShown() const { return state_->trustPromptsShown; }
int SimDesktop::listenPromptsShown() const { return state_->listenPromptsShown; }
int SimDesktop::postPromptsShown() const { return state_->postPromptsShown; }

}  // namespace lumart::sim
