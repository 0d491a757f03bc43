#include "platform/x11/core_lock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <glib.h>

namespace lumart::x11 {

namespace {

// GLib's poll function takes no argument of ours; one lock per process is hooked.
CoreLock* gHooked = nullptr;
GPollFunc gPoll = nullptr;

}  // namespace

CoreLock::CoreLock() { lock(); }

CoreLock::~CoreLock() {
    if (gHooked == this) {
        g_main_context_set_poll_func(g_main_context_default(), gPoll);
        gHooked = nullptr;
    }
}

bool CoreLock::holdOutsidePolls() {
    auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
    // Qt's GLib loop runs the main thread on GLib's default context; any other loop has no poll
    // of its own to hook.
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib") || gHooked) return false;
    GMainContext* context = g_main_context_default();
    gPoll = g_main_context_get_poll_func(context);
    gHooked = this;
    g_main_context_set_poll_func(context, [](GPollFD* fds, guint count, gint timeout) {
        return CoreLock::pollWithoutLock(fds, count, timeout);
    });
    return true;
}

int CoreLock::pollWithoutLock(void* fds, unsigned count, int timeout) {
    CoreLock* self = gHooked;
    // Only the main thread, which holds the lock, polls the default context; any other poll is
    // left alone.
    if (!self->heldHere()) return gPoll(static_cast<GPollFD*>(fds), count, timeout);
    self->polled_.store(true, std::memory_order_release);
    self->unlock();
    const int ready = gPoll(static_cast<GPollFD*>(fds), count, timeout);
    self->lock();
    return ready;
}

void CoreLock::lock() {
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [&] { return !held_; });
    held_ = true;
    holder_ = std::this_thread::get_id();
}

void CoreLock::unlock() {
    {
        std::lock_guard guard(mutex_);
        held_ = false;
        holder_ = {};
    }
    changed_.notify_all();
}

bool CoreLock::lockBefore(std::chrono::steady_clock::time_point deadline,
                          const std::function<bool()>& giveUp) {
    std::unique_lock guard(mutex_);
    ++waiting_;
    const bool woken = changed_.wait_until(guard, deadline, [&] { return !held_ || giveUp(); });
    --waiting_;
    if (!woken || held_) return false;  // the deadline passed, or given up
    held_ = true;
    holder_ = std::this_thread::get_id();
    return true;
}

void CoreLock::wake() {
    { std::lock_guard guard(mutex_); }
    changed_.notify_all();
}

int CoreLock::waiting() const {
    std::lock_guard guard(mutex_);
    return waiting_;
}

bool CoreLock::heldHere() const {
    std::lock_guard guard(mutex_);
    return held_ && holder_ == std::this_thread::get_id();
}

}  // namespace lumart::x11
