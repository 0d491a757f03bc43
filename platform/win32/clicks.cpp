#include "platform/win32/clicks.h"

#include <cmath>

#include <windows.h>

namespace lumart::win32 {

namespace {

DWORD buttonFlags(EventType type, MouseButton button) {
    const bool press =
        type == kEventLeftMouseDown || type == kEventRightMouseDown || type == kEventOtherMouseDown;
    const bool release = type == kEventLeftMouseUp || type == kEventRightMouseUp;
    if (!press && !release) return 0;
    switch (button) {
        case MouseButton::left:
            return press ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
        case MouseButton::right:
            return press ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
        case MouseButton::center:
            return press ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
    }
    return 0;
}

}  // namespace

long normalisedCoordinate(long pixel, long origin, long extent) {
    if (extent <= 0) return 0;
    const long long offset = static_cast<long long>(pixel) - origin;
    if (offset <= 0) return 0;
    // The smallest value whose floor(value * extent / 65536) is `offset`.
    const long long value = (offset * 65536 + extent - 1) / extent;
    return static_cast<long>(value > 65535 ? 65535 : value);
}

void postMouseEvent(const Win32MouseEvent& event) {
    const long x = std::lround(event.location.x);
    const long y = std::lround(event.location.y);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = normalisedCoordinate(x, GetSystemMetrics(SM_XVIRTUALSCREEN),
                                       GetSystemMetrics(SM_CXVIRTUALSCREEN));
    input.mi.dy = normalisedCoordinate(y, GetSystemMetrics(SM_YVIRTUALSCREEN),
                                       GetSystemMetrics(SM_CYVIRTUALSCREEN));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK |
                       buttonFlags(event.type, event.button);
    SendInput(1, &input, sizeof(INPUT));
}

}  // namespace lumart::win32
