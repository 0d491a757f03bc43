// What every service shares: construction, the platform view, the counters, the contract-failure
// handler and the logs' spelling of a flag.
#include "platform/sim/sim_desktop.h"

#include <cstdio>
#include <cstdlib>

#include "platform/sim/sim_state.h"

namespace lumart::sim {

namespace {

void printAndAbort(const std::string& message) {
    std::fprintf(stderr, "sim: contract broken: %s\n", message.c_str());
    std::abort();
}

// Constant-initialised, so a handler installed during static initialisation is kept.
ContractFailureHandler contractFailureHandler = &printAndAbort;

}  // namespace

ContractFailureHandler setContractFailureHandler(ContractFailureHandler handler) {
    const ContractFailureHandler previous = contractFailureHandler;
    contractFailureHandler = handler ? handler : &printAndAbort;
    return previous;
}

void reportContractFailure(const std::string& message) { contractFailureHandler(message); }

std::string formatBool(bool value) { return value ? "true" : "false"; }

int Counters::total() const {
    return windowListQueries + runningApplicationLookups + frontmostApplicationQueries +
           ownProcessIdentifierReads + trustChecks + trustPromptRequests + listenAccessChecks +
           postAccessChecks + secureInputChecks + textInputFocusQueries + pageSiteQueries +
           tapCreations + tapEnables + eventPosts + asyncBlocks + scheduledItems + workItemCancels +
           preferenceReads + preferenceWrites + widgetCalls;
}

SimDesktop::SimDesktop() : state_(std::make_shared<State>(*this)) {}

SimDesktop::~SimDesktop() = default;

Platform SimDesktop::platform() {
    return Platform{*this, *this, *this, *this, *this, *this, *this, *this, *this, decisionLog};
}

}  // namespace lumart::sim
