// The main dispatch queue behind the seam: blocks queued at once, and delayed work items that
// can be cancelled. Plain C++. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/platform.h"

namespace lumart::macos {

class MacMainQueue final : public MainQueue {
public:
    void async(std::function<void()> block) override;
    std::unique_ptr<WorkItem> scheduleAfter(double seconds, std::function<void()> block) override;
};

}  // namespace lumart::macos
