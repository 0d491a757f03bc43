#include "platform/macos/main_queue.h"

#include <cmath>
#include <cstdint>
#include <utility>

#import <Foundation/Foundation.h>
#import <dispatch/dispatch.h>

namespace lumart::macos {

namespace {

// A dispatch block made with dispatch_block_create; the queue keeps its own reference until it
// has run, so releasing the handle leaves it scheduled.
class MacWorkItem final : public WorkItem {
public:
    explicit MacWorkItem(dispatch_block_t block) : block_(block) {}
    void cancel() override { dispatch_block_cancel(block_); }

private:
    dispatch_block_t block_;
};

// Seconds from now as a dispatch time. A delay that is not a positive number runs at once; one
// too long for the clock never runs.
dispatch_time_t deadlineAfter(double seconds) {
    if (!(seconds > 0)) return dispatch_time(DISPATCH_TIME_NOW, 0);
    const double nanoseconds = seconds * static_cast<double>(NSEC_PER_SEC);
    if (nanoseconds >= static_cast<double>(INT64_MAX)) return DISPATCH_TIME_FOREVER;
    return dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(nanoseconds));
}

}  // namespace

void MacMainQueue::async(std::function<void()> block) {
    std::function<void()> work = std::move(block);
    dispatch_async(dispatch_get_main_queue(), ^{
      work();
    });
}

std::unique_ptr<WorkItem> MacMainQueue::scheduleAfter(double seconds, std::function<void()> block) {
    std::function<void()> work = std::move(block);
    dispatch_block_t item = dispatch_block_create(static_cast<dispatch_block_flags_t>(0), ^{
      work();
    });
    dispatch_after(deadlineAfter(seconds), dispatch_get_main_queue(), item);
    return std::make_unique<MacWorkItem>(item);
}

}  // namespace lumart::macos
