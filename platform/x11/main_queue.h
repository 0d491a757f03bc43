// The main queue on the Qt event loop: queued blocks and cancellable delayed work items, run on
// the main thread after the code that queued them has returned. No Qt type is seen here.
#pragma once

#include <functional>
#include <memory>

#include "platform/platform.h"

namespace lumart::x11 {

class QtMainQueue final : public MainQueue {
public:
    // Needs the Qt application object to exist.
    QtMainQueue();
    ~QtMainQueue() override;

    void async(std::function<void()> block) override;
    std::unique_ptr<WorkItem> scheduleAfter(double seconds, std::function<void()> block) override;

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
};

}  // namespace lumart::x11
