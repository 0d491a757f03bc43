// The kept copy of the window list: trusted only after it has matched direct lists, taken again
// when a window of the desktop changes, and set aside when a list differs with no event to say
// why. The lister is ours, so what "Windows" answers is the test's; the events are real ones of
// a window the test makes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "platform/win32/window_mirror.h"

namespace lumart::win32 {
namespace {

WindowInfo window(std::int32_t pid, double x) {
    WindowInfo info;
    info.ownerPID = pid;
    info.layer = 0;
    info.bounds = Rect{x, 10, 400, 300};
    return info;
}

// Runs the message loop until `done`, or fails after a generous while.
void pumpUntil(const std::function<bool()>& done, const char* what) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "never: " << what;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// Delivers what is waiting (among it the events of windows made just before): a check after it
// sees no event still on its way.
void pumpPending() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

struct FakeDesktop {
    std::vector<WindowInfo> windows{window(100, 0)};
    std::vector<Rect> monitors{Rect{0, 0, 1280, 800}};
    std::vector<HWND> enumerated;
    int listed = 0;
};

TEST(Win32WindowMirror, SameWindowsComparesEveryField) {
    const WindowInfo base = window(1, 0);
    struct Case {
        const char* change;
        std::function<void(WindowInfo&)> apply;
    };
    const Case cases[] = {
        {"owner", [](WindowInfo& w) { w.ownerPID = 2; }},
        {"layer", [](WindowInfo& w) { w.layer = 3; }},
        {"frame", [](WindowInfo& w) { w.bounds->x += 1; }},
        {"no frame", [](WindowInfo& w) { w.bounds.reset(); }},
        {"clicks through", [](WindowInfo& w) { w.letsClicksThrough = true; }},
        {"refuses input", [](WindowInfo& w) { w.refusesInput = true; }},
        {"scale", [](WindowInfo& w) { w.scale = 1.5; }},
    };
    EXPECT_TRUE(sameWindows({base}, {base}));
    EXPECT_FALSE(sameWindows({base}, {base, base}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        WindowInfo changed = base;
        c.apply(changed);
        EXPECT_FALSE(sameWindows({base}, {changed}));
    }
}

TEST(Win32WindowMirror, TrustedAfterMatchesAndSetAsideAfterAChangeNoEventExplains) {
    FakeDesktop desktop;
    WindowMirror mirror(
        [&desktop](std::vector<HWND>& out) {
            ++desktop.listed;
            out = desktop.enumerated;
            return std::optional(desktop.windows);
        },
        [&desktop] { return std::optional(desktop.monitors); }, nullptr);
    ASSERT_TRUE(mirror.hooked());
    pumpPending();
    // Nothing kept yet: the key path lists the windows itself.
    EXPECT_EQ(mirror.windows(), nullptr);
    mirror.refresh();
    mirror.monitorsListed(desktop.monitors);
    EXPECT_EQ(mirror.windows(), nullptr) << "trusted before any check";
    mirror.check();
    mirror.check();
    ASSERT_TRUE(mirror.trusted());
    ASSERT_NE(mirror.windows(), nullptr);
    EXPECT_TRUE(sameWindows(*mirror.windows(), desktop.windows));
    ASSERT_NE(mirror.monitors(), nullptr);
    EXPECT_EQ(*mirror.monitors(), desktop.monitors);

    // A window moved and Windows said nothing: the next check finds it, the copy is set aside at
    // once and counted a miss once no event has come.
    desktop.windows[0].bounds->x = 200;
    mirror.check();
    EXPECT_EQ(mirror.windows(), nullptr);
    pumpUntil([&] { return mirror.misses() == 1; }, "the miss confirmed");
    // Trusted again only after twice as many matches as before.
    for (int i = 0; i < 3; ++i) {
        mirror.check();
        EXPECT_FALSE(mirror.trusted()) << "after " << i + 1 << " matches";
    }
    mirror.check();
    EXPECT_TRUE(mirror.trusted());
    EXPECT_TRUE(sameWindows(*mirror.windows(), desktop.windows));

    // A monitor changed without a word is a miss too.
    desktop.monitors.push_back(Rect{1280, 0, 1024, 768});
    mirror.check();
    EXPECT_EQ(mirror.monitors(), nullptr);
    pumpUntil([&] { return mirror.misses() == 2; }, "the monitor's miss confirmed");
}

TEST(Win32WindowMirror, AWindowShownMovedOrInFrontTakesTheCopyAgain) {
    FakeDesktop desktop;
    WindowMirror mirror(
        [&desktop](std::vector<HWND>& out) {
            ++desktop.listed;
            out = desktop.enumerated;
            return std::optional(desktop.windows);
        },
        [&desktop] { return std::optional(desktop.monitors); }, nullptr);
    ASSERT_TRUE(mirror.hooked());
    HWND made = CreateWindowExW(0, L"STATIC", L"mirror test", WS_OVERLAPPEDWINDOW, 50, 50, 300, 200,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Wine without a display makes no top-level windows: their events are then seen in the
    // end-to-end suite only.
    if (!made) GTEST_SKIP() << "no top-level window can be made here";
    desktop.enumerated = {made};
    mirror.refresh();
    mirror.monitorsListed(desktop.monitors);
    mirror.check();
    mirror.check();
    ASSERT_NE(mirror.windows(), nullptr);

    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"shown", [made] { ShowWindow(made, SW_SHOWNOACTIVATE); }},
        {"moved",
         [made] { SetWindowPos(made, nullptr, 120, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }},
        {"resized",
         [made] { SetWindowPos(made, nullptr, 0, 0, 500, 260, SWP_NOMOVE | SWP_NOZORDER); }},
        {"hidden", [made] { ShowWindow(made, SW_HIDE); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = desktop.listed;
        step.act();
        pumpUntil([&] { return desktop.listed > before && mirror.windows() != nullptr; },
                  "the copy taken again");
    }
    // The workspace found another window in front than the copy was taken with: not trusted
    // until it is taken again.
    const int before = desktop.listed;
    mirror.foregroundSeen(reinterpret_cast<HWND>(static_cast<std::intptr_t>(0x1234)));
    EXPECT_EQ(mirror.windows(), nullptr);
    pumpUntil([&] { return desktop.listed > before; }, "the copy taken again");
    DestroyWindow(made);
    EXPECT_EQ(mirror.misses(), 0);
}

}  // namespace
}  // namespace lumart::win32
