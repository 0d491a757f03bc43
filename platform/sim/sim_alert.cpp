// The modal alert: shown, looked at for as long as the test's onAlert runs, dismissed.
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_state.h"

namespace lumart::sim {

int SimDesktop::runModalAlert(const AlertContent& alert) {
    ++counters.widgetCalls;
    state_->alerts.push_back({alert, false});
    const std::size_t index = state_->alerts.size() - 1;
    if (onAlert) onAlert(alert);
    state_->alerts[index].dismissed = true;
    return 0;
}

const std::vector<ShownAlert>& SimDesktop::alerts() const { return state_->alerts; }

}  // namespace lumart::sim
