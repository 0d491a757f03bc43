// The main queue on the Qt event loop: queued blocks and cancellable delayed work items, run on
// the main thread after the code that queued them has returned. No Qt type is seen here.
#pragma once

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

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumart::x11
