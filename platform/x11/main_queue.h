// The main queue on the Qt event loop: queued blocks and cancellable delayed work items, run on
// the main thread after the code that queued them has returned. No Qt type is seen here.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/platform.h"

namespace lumart::x11 {

class QtMainQueue final : public MainQueue {
public:
    // Needs the Qt application object to exist.
    QtMainQueue();
    ~QtMainQueue() override;

    void async(std::function<void()> block) override;
    std::unique_ptr<WorkItem> scheduleAfter(double seconds, std::function<void()> block) override;

    // From collect() to runCollected(), a block queued while no earlier one waits on the loop is
    // kept back, and runCollected() runs the kept blocks in order. The key tap uses it to run
    // the click that replaces an arrow right after the arrow's decision, in the same write to
    // the server, instead of one loop turn later. Blocks still run in the order queued.
    void collect();
    void runCollected();

    // Another thread may queue blocks and delayed work while it holds the core lock (the key
    // reader, deciding a press). Blocks go to the loop as ever. Delayed work waits on a timer
    // file of the queue's own, which that thread sets in startDeferred() once its answer is out:
    // the main thread is woken when the work is due, not to start a timer for it, so that a held
    // arrow, which puts the pointer's return off at every repeat, does not wake it at all. Both
    // under the core lock.
    void startDeferred();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool collecting_ = false;
    std::vector<std::function<void()>> collected_;
    int waiting_ = 0;  // blocks queued on the loop and not run yet
};

}  // namespace lumart::x11
