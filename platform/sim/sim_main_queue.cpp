// The main queue and the virtual clock: queued blocks run when the test drains the queue or
// advances the clock; scheduled items run in deadline order with the clock at their deadline.
#include <algorithm>
#include <utility>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_state.h"

namespace lumart::sim {

class SimWorkItem final : public WorkItem {
public:
    SimWorkItem(std::weak_ptr<ScheduledItem> item, std::weak_ptr<SimDesktop::State> state)
        : item_(std::move(item)), state_(std::move(state)) {}
    void cancel() override {
        if (auto state = state_.lock()) ++state->desktop.counters.workItemCancels;
        if (auto item = item_.lock()) item->cancelled = true;
    }

private:
    std::weak_ptr<ScheduledItem> item_;
    std::weak_ptr<SimDesktop::State> state_;
};

void SimDesktop::drainMainQueue() {
    auto& queue = state_->queue;
    while (!queue.empty()) {
        auto block = std::move(queue.front());
        queue.erase(queue.begin());
        block();
    }
}

void SimDesktop::advance(double seconds) {
    const double end = state_->now + seconds;
    drainMainQueue();
    for (;;) {
        std::shared_ptr<ScheduledItem> due;
        for (const auto& item : state_->scheduled) {
            if (item->ran || item->cancelled || item->deadline > end) continue;
            if (!due || item->deadline < due->deadline ||
                (item->deadline == due->deadline && item->serial < due->serial)) {
                due = item;
            }
        }
        if (!due) break;
        state_->now = std::max(state_->now, due->deadline);
        due->ran = true;
        auto block = std::move(due->block);
        block();
        drainMainQueue();
    }
    state_->now = end;
    std::erase_if(state_->scheduled, [](const auto& item) { return item->ran || item->cancelled; });
}

double SimDesktop::now() const { return state_->now; }

std::size_t SimDesktop::pendingBlocks() const { return state_->queue.size(); }

std::size_t SimDesktop::pendingScheduledItems() const {
    return static_cast<std::size_t>(
        std::count_if(state_->scheduled.begin(), state_->scheduled.end(),
                      [](const auto& item) { return !item->ran && !item->cancelled; }));
}

void SimDesktop::async(std::function<void()> block) {
    ++counters.asyncBlocks;
    state_->queue.push_back(std::move(block));
}

std::unique_ptr<WorkItem> SimDesktop::scheduleAfter(double seconds, std::function<void()> block) {
    ++counters.scheduledItems;
    auto item = std::make_shared<ScheduledItem>();
    item->deadline = state_->now + seconds;
    item->serial = state_->nextSerial++;
    item->block = std::move(block);
    state_->scheduled.push_back(item);
    return std::make_unique<SimWorkItem>(item, state_);
}

}  // namespace lumart::sim
