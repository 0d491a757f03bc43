// The floor of the Windows latency bench: a bare SendInput click, as the agent posts it, with
// no hook and no lookup. Reads "X Y" lines on stdin; for each, stamps the performance counter
// (nanoseconds), moves the pointer there and clicks the left button with two SendInput calls,
// and answers "@<ns>" on stdout. Under Wine the counter is the Linux CLOCK_MONOTONIC_RAW, so
// the bench compares the stamp with the one the test reader puts on the button press.
#include <cstdio>

#include <windows.h>

namespace {

long normalised(long pixel, long origin, long extent) {
    const long long offset = static_cast<long long>(pixel) - origin;
    if (offset <= 0 || extent <= 0) return 0;
    const long long value = (offset * 65536 + extent - 1) / extent;
    return static_cast<long>(value > 65535 ? 65535 : value);
}

void post(long x, long y, DWORD button) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx =
        normalised(x, GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN));
    input.mi.dy =
        normalised(y, GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK | button;
    SendInput(1, &input, sizeof(INPUT));
}

}  // namespace

int main() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    long x = 0;
    long y = 0;
    while (std::scanf("%ld %ld", &x, &y) == 2) {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        post(x, y, MOUSEEVENTF_LEFTDOWN);
        post(x, y, MOUSEEVENTF_LEFTUP);
        std::printf("@%lld\n", static_cast<long long>(static_cast<double>(now.QuadPart) * 1e9 /
                                                      static_cast<double>(frequency.QuadPart)));
        std::fflush(stdout);
    }
    return 0;
}
