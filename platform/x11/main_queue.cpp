#include "platform/x11/main_queue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include <QObject>
#include <QThread>
#include <QTimer>

namespace lumart::x11 {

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

struct QtMainQueue::Impl {
    QObject context;  // blocks run only while the queue lives

    // Main thread. Timers not fired yet; a cancelled one is stopped the next time one is
    // started, so that work put off again and again (the pointer's return during a held arrow)
    // does not leave a timer per arrow to wake the loop for nothing.
    std::vector<std::pair<QTimer*, std::shared_ptr<Pending>>> armed;

    // Under the core lock: delayed work asked for off the main thread, with when it was asked.
    struct Deferred {
        int delay = 0;
        std::chrono::steady_clock::time_point asked;
        std::shared_ptr<Pending> pending;
    };
    std::vector<Deferred> deferred;

    void arm(int delay, std::shared_ptr<Pending> pending) {
        std::erase_if(armed, [](const auto& timer) {
            if (!timer.second->cancelled) return false;
            timer.first->stop();
            timer.first->deleteLater();
            return true;
        });
        auto* timer = new QTimer(&context);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, pending] {
            std::erase_if(armed,
                          [timer](const auto& armedTimer) { return armedTimer.first == timer; });
            timer->deleteLater();
            if (pending->cancelled || !pending->block) return;
            auto run = std::move(pending->block);
            pending->block = nullptr;
            run();
        });
        armed.emplace_back(timer, std::move(pending));
        timer->start(delay);
    }
};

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
    if (QThread::currentThread() != impl_->context.thread()) {
        // A timer belongs to the thread that starts it: the main thread starts this one.
        impl_->deferred.push_back({delay, std::chrono::steady_clock::now(), pending});
    } else {
        impl_->arm(delay, pending);
    }
    return std::make_unique<QtWorkItem>(pending);
}

void QtMainQueue::startDeferred() {
    if (impl_->deferred.empty()) return;
    QMetaObject::invokeMethod(
        &impl_->context,
        [impl = impl_.get(), deferred = std::exchange(impl_->deferred, {})] {
            const auto now = std::chrono::steady_clock::now();
            for (const auto& work : deferred) {
                const auto late =
                    std::chrono::duration_cast<std::chrono::milliseconds>(now - work.asked);
                impl->arm(std::max(0, work.delay - static_cast<int>(late.count())), work.pending);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace lumart::x11
