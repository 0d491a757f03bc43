// The one lock that keeps the core single-threaded while the key reader's thread decides frozen
// presses on its own.
//
// The main thread holds it whenever it runs, and lets go of it only while it sleeps in the event
// loop's poll (a GLib poll function of ours wraps the real one). So every piece of the core, and
// of the backend state the core reads (the window list, the main X connection, the main queue),
// is touched either by the main thread or by a thread that holds this lock while the main thread
// sleeps: never by two at once. A press then costs no wake-up of the main thread, and no hop
// between the threads while the keyboard is frozen.
//
// Where the event loop is not GLib's (Qt built without it, or QT_NO_GLIB set), there is no such
// hook and no lock: the key reader asks the main thread instead.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace lumart::x11 {

class CoreLock {
public:
    // Taken by the calling thread (the main thread) at once.
    CoreLock();
    ~CoreLock();
    CoreLock(const CoreLock&) = delete;
    CoreLock& operator=(const CoreLock&) = delete;

    // Makes the main loop let go of this lock while it polls, and only then. False, with nothing
    // changed, when the loop is not GLib's. Main thread, with the Qt application made.
    bool holdOutsidePolls();

    // The main thread's side, around its sleep.
    void lock();
    void unlock();

    // Another thread's side: takes the lock before `deadline`, unless `giveUp` turns true first
    // (looked at again at each wake()). True when it was taken; the caller then unlock()s.
    bool lockBefore(std::chrono::steady_clock::time_point deadline,
                    const std::function<bool()>& giveUp);
    // Lets a thread waiting in lockBefore() look at its `giveUp` again.
    void wake();

    // True once the main loop has polled through the hook: from then on the main thread is known
    // to let go of the lock whenever it sleeps.
    bool inUse() const { return polled_.load(std::memory_order_acquire); }
    // True on the thread that holds the lock now.
    bool heldHere() const;
    // How many threads wait in lockBefore() now.
    int waiting() const;

private:
    static int pollWithoutLock(void* fds, unsigned count, int timeout);

    std::atomic<bool> polled_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int waiting_ = 0;
    std::thread::id holder_;
};

}  // namespace lumart::x11
