#include "platform/win32/main_queue.h"

#include <cmath>
#include <utility>

#include "platform/win32/key_path.h"

namespace lumart::win32 {

namespace {

constexpr UINT kRunQueued = WM_APP + 1;
constexpr UINT kRunHeld = WM_APP + 2;
constexpr wchar_t kClassName[] = L"LumartYon.MainQueue";

}  // namespace

class Win32MainQueue::Item final : public WorkItem {
public:
    // Copies the shared flag instead of reaching it through queue_, so cancel() does nothing once
    // the queue has been destroyed.
    Item(Win32MainQueue& queue, UINT_PTR id) : queue_(queue), id_(id), alive_(queue.alive_) {}
    void cancel() override {
        if (*alive_) queue_.cancel(id_);
    }

private:
    Win32MainQueue& queue_;
    UINT_PTR id_;
    std::shared_ptr<bool> alive_;
};

Win32MainQueue::Win32MainQueue() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &Win32MainQueue::windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
    window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// Blocks still waiting are dropped without being run.
Win32MainQueue::~Win32MainQueue() {
    *alive_ = false;
    if (window_) DestroyWindow(window_);
}

void Win32MainQueue::async(std::function<void()> block) {
    const std::uint64_t id = nextBlock_++;
    queued_.emplace(id, std::move(block));
    if (gOnKeyPath) {
        hold({Held::runBlock, id});
        return;
    }
    // The id rides in the message, so a block runs once even if messages are reordered.
    PostMessageW(window_, kRunQueued, static_cast<WPARAM>(id), 0);
}

std::unique_ptr<WorkItem> Win32MainQueue::scheduleAfter(double seconds,
                                                        std::function<void()> block) {
    const UINT_PTR id = nextTimer_++;
    timers_.emplace(id, std::move(block));
    double milliseconds = seconds * 1000.0;
    if (!(milliseconds >= USER_TIMER_MINIMUM)) milliseconds = USER_TIMER_MINIMUM;
    if (milliseconds > USER_TIMER_MAXIMUM) milliseconds = USER_TIMER_MAXIMUM;
    const auto rounded = static_cast<UINT>(std::lround(milliseconds));
    if (gOnKeyPath) {
        hold({Held::setTimer, id, rounded});
    } else {
        SetTimer(window_, id, rounded, nullptr);
    }
    return std::make_unique<Item>(*this, id);
}

void Win32MainQueue::cancel(UINT_PTR id) {
    if (timers_.erase(id) == 0) return;
    if (gOnKeyPath) {
        hold({Held::killTimer, id});
    } else {
        KillTimer(window_, id);
    }
}

void Win32MainQueue::hold(Held held) {
    held_.push_back(held);
    if (!heldPosted_) heldPosted_ = PostMessageW(window_, kRunHeld, 0, 0) != 0;
}

void Win32MainQueue::runHeld() {
    heldPosted_ = false;
    const std::vector<Held> held = std::exchange(held_, {});
    // The blocks first (the click a key waits for among them), then the timers.
    for (const Held& item : held) {
        if (item.kind == Held::runBlock) runQueued(item.id);
    }
    for (const Held& item : held) {
        switch (item.kind) {
            case Held::runBlock:
                break;
            case Held::setTimer:
                // Not set when cancelled meanwhile: its block is gone already.
                if (timers_.count(static_cast<UINT_PTR>(item.id))) {
                    SetTimer(window_, static_cast<UINT_PTR>(item.id), item.milliseconds, nullptr);
                }
                break;
            case Held::killTimer:
                KillTimer(window_, static_cast<UINT_PTR>(item.id));
                break;
        }
    }
}

void Win32MainQueue::runQueued(std::uint64_t id) {
    const auto found = queued_.find(id);
    if (found == queued_.end()) return;
    // Moved out and erased before the call, so the block can queue or cancel work without
    // disturbing an iterator in use here.
    auto block = std::move(found->second);
    queued_.erase(found);
    block();
}

void Win32MainQueue::runTimer(UINT_PTR id) {
    KillTimer(window_, id);  // once only
    const auto found = timers_.find(id);
    // KillTimer leaves a WM_TIMER already posted in the message queue, so a cancelled timer may
    // still arrive and must find nothing.
    if (found == timers_.end()) return;
    auto block = std::move(found->second);
    timers_.erase(found);
    block();
}

LRESULT CALLBACK Win32MainQueue::windowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    auto* queue = reinterpret_cast<Win32MainQueue*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (queue) {
        if (message == kRunQueued) {
            queue->runQueued(static_cast<std::uint64_t>(wParam));
            return 0;
        }
        if (message == kRunHeld) {
            queue->runHeld();
            return 0;
        }
        if (message == WM_TIMER) {
            queue->runTimer(static_cast<UINT_PTR>(wParam));
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace lumart::win32
