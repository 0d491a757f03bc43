// The least a keyboard-hook agent can cost under the Windows latency bench: a low-level keyboard
// hook that swallows RIGHT and clicks at a point known in advance, with no window list, no
// profile and no pointer to return. It sends the click from its message loop once the hook has
// returned (as the agent does) or, with --in-hook, from inside the hook itself. The release of
// RIGHT is swallowed too. It prints "ready" once the hook is in and ends when its stdin closes.
//
//   lumart-bench-hook-peer.exe X Y [--in-hook]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <windows.h>

namespace {

long gX = 0;
long gY = 0;
bool gInHook = false;
DWORD gThread = 0;
constexpr UINT kClick = WM_APP + 1;

long normalised(long pixel, long origin, long extent) {
    const long long offset = static_cast<long long>(pixel) - origin;
    if (offset <= 0 || extent <= 0) return 0;
    const long long value = (offset * 65536 + extent - 1) / extent;
    return static_cast<long>(value > 65535 ? 65535 : value);
}

// Down and up in one SendInput, as the agent sends them.
void click() {
    INPUT inputs[2] = {};
    for (int i = 0; i < 2; ++i) {
        inputs[i].type = INPUT_MOUSE;
        inputs[i].mi.dx = normalised(gX, GetSystemMetrics(SM_XVIRTUALSCREEN),
                                     GetSystemMetrics(SM_CXVIRTUALSCREEN));
        inputs[i].mi.dy = normalised(gY, GetSystemMetrics(SM_YVIRTUALSCREEN),
                                     GetSystemMetrics(SM_CYVIRTUALSCREEN));
        inputs[i].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK |
                               (i == 0 ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
    }
    SendInput(2, inputs, sizeof(INPUT));
}

LRESULT CALLBACK keyboardProc(int code, WPARAM wParam, LPARAM lParam) {
    const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    if (code == HC_ACTION && info->vkCode == VK_RIGHT) {
        if (wParam == WM_KEYDOWN) {
            if (gInHook) {
                click();
            } else {
                PostThreadMessageW(gThread, kClick, 0, 0);
            }
        }
        return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

DWORD WINAPI watchStdin(void*) {
    char line[64];
    while (std::fgets(line, sizeof(line), stdin)) {
    }
    PostThreadMessageW(gThread, WM_QUIT, 0, 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    gX = std::atol(argv[1]);
    gY = std::atol(argv[2]);
    gInHook = argc >= 4 && std::strcmp(argv[3], "--in-hook") == 0;
    gThread = GetCurrentThreadId();
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, &keyboardProc, GetModuleHandleW(nullptr), 0);
    if (!hook) return 1;
    CloseHandle(CreateThread(nullptr, 0, &watchStdin, nullptr, 0, nullptr));
    std::printf("ready\n");
    std::fflush(stdout);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == kClick) click();
    }
    UnhookWindowsHookEx(hook);
    return 0;
}
