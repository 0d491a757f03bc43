#include "platform/win32/clicks.h"

#include <cmath>

#include <windows.h>

namespace lumart::win32 {

namespace {

INPUT mouseInput(Point point, DWORD buttonFlags) {
    const long x = std::lround(point.x);
    const long y = std::lround(point.y);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = normalisedCoordinate(x, GetSystemMetrics(SM_XVIRTUALSCREEN),
                                       GetSystemMetrics(SM_CXVIRTUALSCREEN));
    input.mi.dy = normalisedCoordinate(y, GetSystemMetrics(SM_YVIRTUALSCREEN),
                                       GetSystemMetrics(SM_CYVIRTUALSCREEN));
    input.mi.dwFlags =
        MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK | buttonFlags;
    input.mi.dwExtraInfo = kAgentInputMark;
    return input;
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

void sendClick(Point point) {
    INPUT inputs[2] = {mouseInput(point, MOUSEEVENTF_LEFTDOWN),
                       mouseInput(point, MOUSEEVENTF_LEFTUP)};
    SendInput(2, inputs, sizeof(INPUT));
}

void sendPointerMove(Point point) {
    INPUT input = mouseInput(point, 0);
    SendInput(1, &input, sizeof(INPUT));
}

}  // namespace lumart::win32
