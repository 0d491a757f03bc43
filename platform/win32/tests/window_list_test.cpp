// Where the window list puts each kind of window: the hit test of a teaching click must see
// every window the user sees, but only ordinary windows may become targets.
#include <gtest/gtest.h>

#include "platform/win32/window_list.h"

namespace lumart::win32 {
namespace {

TEST(Win32WindowList, EachKindOfWindowIsListedWhereTheUserSeesIt) {
    struct Case {
        const char* kind;
        LONG_PTR extendedStyle;
        std::int64_t layer;
        bool letsClicksThrough;
        const wchar_t* className = L"";
    };
    const Case cases[] = {
        {"ordinary window", WS_EX_OVERLAPPEDWINDOW, kNormalLayer, false},
        {"no extended style", 0, kNormalLayer, false},
        {"window with its own app button", WS_EX_APPWINDOW | WS_EX_ACCEPTFILES, kNormalLayer,
         false},
        // A reader the user keeps on top is a reader like any other.
        {"always-on-top reader", WS_EX_TOPMOST | WS_EX_WINDOWEDGE, kNormalLayer, false},
        {"always-on-top reader with its app button", WS_EX_TOPMOST | WS_EX_APPWINDOW, kNormalLayer,
         false, L"SUMATRA_PDF_FRAME"},
        {"topmost window that never takes the focus (an on-screen display)",
         WS_EX_TOPMOST | WS_EX_NOACTIVATE, kFloatingLayer, false},
        {"the taskbar", WS_EX_TOPMOST | WS_EX_WINDOWEDGE, kFloatingLayer, false, L"Shell_TrayWnd"},
        {"a second monitor's taskbar", WS_EX_TOPMOST, kFloatingLayer, false,
         L"Shell_SecondaryTrayWnd"},
        {"tool window (floating palette)", WS_EX_TOOLWINDOW, kFloatingLayer, false},
        {"topmost tool window", WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kFloatingLayer, false},
        {"layered but clickable (a fading splash)", WS_EX_LAYERED, kNormalLayer, false},
        {"transparent but not layered (painting order only)", WS_EX_TRANSPARENT, kNormalLayer,
         false},
        {"layered and transparent to the mouse", WS_EX_LAYERED | WS_EX_TRANSPARENT, kNormalLayer,
         true},
        {"the agent's own message panel",
         WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW,
         kFloatingLayer, true},
        {"the panel while it takes clicks",
         WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kFloatingLayer,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const WindowStacking stacking =
            Win32WindowServices::stackingOf(c.extendedStyle, c.className);
        EXPECT_EQ(stacking.layer, c.layer);
        EXPECT_EQ(stacking.letsClicksThrough, c.letsClicksThrough);
    }
}

}  // namespace
}  // namespace lumart::win32
