#include "platform/win32/hosted_apps.h"

namespace lumart::win32 {

std::optional<DWORD> applicationProcessOf(HWND window, WindowFacts& facts,
                                          std::optional<std::wstring> className,
                                          std::optional<DWORD> process) {
    const DWORD frameProcess = process ? *process : facts.processOf(window);
    if (frameProcess == 0) return std::nullopt;
    if (!className) className = facts.classOf(window);
    if (*className != kStoreFrameClass) return frameProcess;
    for (HWND child : facts.childrenOf(window)) {
        if (facts.classOf(child) != kStoreCoreWindowClass) continue;
        const DWORD hosted = facts.processOf(child);
        if (hosted != 0 && hosted != frameProcess) return hosted;
    }
    return std::nullopt;
}

std::wstring SystemWindowFacts::classOf(HWND window) {
    wchar_t name[64] = {};
    const int length = GetClassNameW(window, name, 64);
    return std::wstring(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

DWORD SystemWindowFacts::processOf(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

// The frame's direct children: the CoreWindow sits right under it.
std::vector<HWND> SystemWindowFacts::childrenOf(HWND window) {
    std::vector<HWND> children;
    for (HWND child = FindWindowExW(window, nullptr, nullptr, nullptr); child;
         child = FindWindowExW(window, child, nullptr, nullptr)) {
        children.push_back(child);
    }
    return children;
}

}  // namespace lumart::win32
