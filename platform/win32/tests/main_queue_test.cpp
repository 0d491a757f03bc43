// The main queue on a message loop: blocks run after the code that queued them, in order, and
// a cancelled delayed block never runs.
#include "platform/win32/main_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <windows.h>

#include "platform/win32/key_path.h"

namespace lumart::win32 {
namespace {

// Runs the thread's message loop until `done` or a generous limit (a loaded machine is slow;
// nothing here measures time).
template <typename Done>
void pumpUntil(Done done) {
    const ULONGLONG limit = GetTickCount64() + 20000;
    MSG message;
    while (!done() && GetTickCount64() < limit) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
    }
}

TEST(Win32MainQueue, RunsBlocksLaterInOrderAndNeverACancelledOne) {
    Win32MainQueue queue;
    std::string ran;
    queue.async([&] {
        ran += "a";
        queue.async([&] { ran += "c"; });  // queued from a block: after those queued before
    });
    queue.async([&] { ran += "b"; });
    EXPECT_EQ(ran, "");  // nothing runs inside the call that queues it

    auto cancelled = queue.scheduleAfter(0.05, [&] { ran += "X"; });
    auto kept = queue.scheduleAfter(0.1, [&] { ran += "d"; });
    cancelled->cancel();
    // A marker after both deadlines: once it has run, the cancelled block had its chance.
    bool marker = false;
    auto last = queue.scheduleAfter(0.3, [&] { marker = true; });
    pumpUntil([&] { return marker; });

    EXPECT_TRUE(marker);
    EXPECT_EQ(ran, "abcd");
    kept->cancel();  // after it ran: nothing happens
    last.reset();    // releasing a handle does not cancel or run anything
    EXPECT_EQ(ran, "abcd");
}

// While a key waits in the hook, what is queued, set or cancelled is carried out once the hook
// has returned, in the order it was asked for, with the same outcome as off the key path.
TEST(Win32MainQueue, WhatTheKeyPathQueuesRunsAfterItInOrder) {
    Win32MainQueue queue;
    std::string ran;
    queue.async([&] { ran += "a"; });  // before the key: first
    std::unique_ptr<WorkItem> kept;
    {
        const KeyPathScope onKeyPath;
        queue.async([&] { ran += "b"; });
        auto cancelled = queue.scheduleAfter(0.01, [&] { ran += "X"; });
        kept = queue.scheduleAfter(0.05, [&] { ran += "d"; });
        queue.async([&] { ran += "c"; });
        cancelled->cancel();
        EXPECT_EQ(ran, "");
    }
    bool marker = false;
    auto last = queue.scheduleAfter(0.3, [&] { marker = true; });
    pumpUntil([&] { return marker; });
    EXPECT_EQ(ran, "abcd");
}

TEST(Win32MainQueue, AReleasedHandleDoesNotCancelItsBlock) {
    Win32MainQueue queue;
    bool ran = false;
    queue.scheduleAfter(0.02, [&] { ran = true; }).reset();
    pumpUntil([&] { return ran; });
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace lumart::win32
