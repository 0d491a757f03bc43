#include "platform/x11/main_queue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <utility>

#include <sys/timerfd.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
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

// Runs the item's block unless it was cancelled or has run.
void runOnce(Pending& pending) {
    if (pending.cancelled || !pending.block) return;
    auto run = std::move(pending.block);
    pending.block = nullptr;
    run();
}

}  // namespace

struct QtMainQueue::Impl {
    QObject context;  // blocks run only while the queue lives
    // Asked of the C++ runtime rather than of Qt, which would make a thread object of its own
    // for the key reader's thread the first time that thread asked.
    std::thread::id mainThread = std::this_thread::get_id();

    // Main thread. Timers not fired yet; a cancelled one is stopped the next time one is
    // started, so that work put off again and again (the pointer's return during a held arrow)
    // does not leave a timer per arrow to wake the loop for nothing.
    std::vector<std::pair<QTimer*, std::shared_ptr<Pending>>> armed;

    // Under the core lock: delayed work asked for off the main thread, when it is due, and the
    // timer file that wakes the main thread for the earliest (-1 without one).
    struct Deferred {
        std::chrono::steady_clock::time_point due;
        std::shared_ptr<Pending> pending;
    };
    std::vector<Deferred> deferred;
    int timerFd = -1;
    std::unique_ptr<QSocketNotifier> timerNotifier;

    Impl() {
        timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (timerFd < 0) return;
        timerNotifier = std::make_unique<QSocketNotifier>(timerFd, QSocketNotifier::Read);
        QObject::connect(timerNotifier.get(), &QSocketNotifier::activated, &context,
                         [this] { runDue(); });
    }
    ~Impl() {
        timerNotifier.reset();
        if (timerFd >= 0) ::close(timerFd);
    }

    // Sets the timer file to the earliest work still wanted, or clears it.
    void setTimerFile() {
        std::erase_if(deferred, [](const Deferred& work) { return work.pending->cancelled; });
        itimerspec when{};
        if (!deferred.empty()) {
            const auto earliest = std::min_element(
                deferred.begin(), deferred.end(),
                [](const Deferred& a, const Deferred& b) { return a.due < b.due; });
            // steady_clock is CLOCK_MONOTONIC here; a zero time would clear the timer.
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                earliest->due.time_since_epoch())
                                .count();
            when.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            when.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
        }
        ::timerfd_settime(timerFd, TFD_TIMER_ABSTIME, &when, nullptr);
    }

    // Main thread: the work that is due runs, in the order it is due.
    void runDue() {
        std::uint64_t expirations = 0;
        [[maybe_unused]] const ssize_t read = ::read(timerFd, &expirations, sizeof expirations);
        const auto now = std::chrono::steady_clock::now();
        std::vector<Deferred> due;
        std::erase_if(deferred, [&](const Deferred& work) {
            if (work.due > now) return false;
            due.push_back(work);
            return true;
        });
        std::stable_sort(due.begin(), due.end(),
                         [](const Deferred& a, const Deferred& b) { return a.due < b.due; });
        setTimerFile();
        for (const Deferred& work : due)
            runOnce(*work.pending);
    }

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
            runOnce(*pending);
        });
        armed.emplace_back(timer, std::move(pending));
        timer->start(delay);
    }
};

QtMainQueue::QtMainQueue() : impl_(std::make_unique<Impl>()) {}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::async(std::function<void()> block) {
    QMetaObject::invokeMethod(&impl_->context, std::move(block), Qt::QueuedConnection);
}

std::unique_ptr<WorkItem> QtMainQueue::scheduleAfter(double seconds, std::function<void()> block) {
    auto pending = std::make_shared<Pending>();
    pending->block = std::move(block);
    double milliseconds = std::ceil(seconds * 1000.0);
    if (!(milliseconds >= 0)) milliseconds = 0;  // negative or NaN: as soon as possible
    const double limit = static_cast<double>(std::numeric_limits<int>::max());
    const int delay = static_cast<int>(milliseconds < limit ? milliseconds : limit);
    if (std::this_thread::get_id() != impl_->mainThread) {
        // A Qt timer belongs to the thread that starts it: this work waits on the timer file.
        impl_->deferred.push_back(
            {std::chrono::steady_clock::now() + std::chrono::milliseconds(delay), pending});
    } else {
        impl_->arm(delay, pending);
    }
    return std::make_unique<QtWorkItem>(pending);
}

void QtMainQueue::startDeferred() {
    if (impl_->timerFd >= 0) {
        impl_->setTimerFile();
        return;
    }
    // No timer file: the main thread is asked to start Qt timers for the work.
    if (impl_->deferred.empty()) return;
    QMetaObject::invokeMethod(
        &impl_->context,
        [impl = impl_.get(), deferred = std::exchange(impl_->deferred, {})] {
            const auto now = std::chrono::steady_clock::now();
            for (const auto& work : deferred) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(work.due - now).count();
                impl->arm(static_cast<int>(std::max<decltype(left)>(0, left)), work.pending);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace lumart::x11
