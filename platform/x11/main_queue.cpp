#include "platform/x11/main_queue.h"

#include <cmath>
#include <limits>
#include <utility>

#include <QObject>
#include <QTimer>

namespace lumart::x11 {

struct QtMainQueue::Impl {
    QObject context;  // blocks run only while the queue lives
};

namespace {

// The item's block and whether it may still run; the timer and the handle share it, so that
// releasing the handle does not cancel and cancelling after the run does nothing.
struct Pending {
    std::function<void()> block;
    bool cancelled = false;
};

class QtWorkItem final : public WorkItem {
public:
    explicit QtWorkItem(std::weak_ptr<Pending> pending) : pending_(std::move(pending)) {}
    void cancel() override {
        if (auto pending = pending_.lock()) {
            pending->cancelled = true;
            pending->block = nullptr;  // what it holds is let go now, not when the timer fires
        }
    }

private:
    std::weak_ptr<Pending> pending_;
};

}  // namespace

QtMainQueue::QtMainQueue() : impl_(std::make_unique<Impl>()) {}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::async(std::function<void()> block) {
    if (collecting_ && waiting_ == 0) {
        collected_.push_back(std::move(block));
        return;
    }
    ++waiting_;
    QMetaObject::invokeMethod(
        &impl_->context,
        [this, block = std::move(block)] {
            --waiting_;
            block();
        },
        Qt::QueuedConnection);
}

void QtMainQueue::collect() { collecting_ = true; }

void QtMainQueue::runCollected() {
    collecting_ = false;
    // A block may queue more; those go to the loop.
    auto blocks = std::exchange(collected_, {});
    for (auto& block : blocks)
        block();
}

std::unique_ptr<WorkItem> QtMainQueue::scheduleAfter(double seconds, std::function<void()> block) {
    auto pending = std::make_shared<Pending>();
    pending->block = std::move(block);
    double milliseconds = std::ceil(seconds * 1000.0);
    if (!(milliseconds >= 0)) milliseconds = 0;  // negative or NaN: as soon as possible
    const double limit = static_cast<double>(std::numeric_limits<int>::max());
    const int delay = static_cast<int>(milliseconds < limit ? milliseconds : limit);
    QTimer::singleShot(delay, Qt::PreciseTimer, &impl_->context, [pending] {
        if (pending->cancelled || !pending->block) return;
        auto run = std::move(pending->block);
        pending->block = nullptr;
        run();
    });
    return std::make_unique<QtWorkItem>(pending);
}

}  // namespace lumart::x11
