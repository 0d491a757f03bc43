// The main queue on the main thread's message loop: a message-only window receives a posted
// message for each queued block and a timer for each delayed one. Blocks run from the loop
// (and from the modal loops of the tray menu and the alert, which dispatch the same messages),
// after the code that queued them has returned.
//
// While the keyboard hook holds a key (key_path.h), every call to the window server is time the
// key's click waits for (under Wine each is a round trip to wineserver): the blocks queued, the
// timers set and the timers cancelled then are carried out in order from one posted message,
// once the hook has returned. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <windows.h>

#include "platform/platform.h"

namespace lumart::win32 {

class Win32MainQueue final : public MainQueue {
public:
    Win32MainQueue();
    ~Win32MainQueue() override;
    Win32MainQueue(const Win32MainQueue&) = delete;
    Win32MainQueue& operator=(const Win32MainQueue&) = delete;

    void async(std::function<void()> block) override;
    std::unique_ptr<WorkItem> scheduleAfter(double seconds, std::function<void()> block) override;

    HWND window() const { return window_; }

private:
    class Item;
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void runQueued(std::uint64_t id);
    void runTimer(UINT_PTR id);
    void cancel(UINT_PTR id);
    // What the key path left for after the hook.
    struct Held {
        enum Kind { runBlock, setTimer, killTimer } kind;
        std::uint64_t id;
        UINT milliseconds = 0;
    };
    void hold(Held held);
    void runHeld();

    HWND window_ = nullptr;
    std::uint64_t nextBlock_ = 1;
    UINT_PTR nextTimer_ = 1;
    std::map<std::uint64_t, std::function<void()>> queued_;
    std::map<UINT_PTR, std::function<void()>> timers_;
    std::vector<Held> held_;
    bool heldPosted_ = false;
    // Items outlive the queue's handles only as far as this flag says.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumart::win32
