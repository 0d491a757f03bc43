// Which application a top-level window stands for. A desktop program's window is its own
// process's. A store app's window is a frame ("ApplicationFrameWindow") that one shared
// process, ApplicationFrameHost.exe, draws for every store app; the app itself owns the
// "Windows.UI.Core.CoreWindow" inside it. Keyed by the frame's process, every store app would
// share one profile under "applicationframehost.exe", so the window list and the application
// in front both name the CoreWindow's process instead: a store app is known by its own
// executable ("microsoft.photos.exe") and its own name, and a desktop program keeps the
// executable name its stored table was written under. A frame that holds no CoreWindow of
// another process (a store app being started or suspended) stands for no application at all
// for now: no target, rather than the shared host. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <windows.h>

namespace lumart::win32 {

inline constexpr wchar_t kStoreFrameClass[] = L"ApplicationFrameWindow";
inline constexpr wchar_t kStoreCoreWindowClass[] = L"Windows.UI.Core.CoreWindow";

// What is asked of the windows, so that the choice can be tested over made-up windows.
class WindowFacts {
public:
    virtual ~WindowFacts() = default;
    virtual std::wstring classOf(HWND window) = 0;
    virtual DWORD processOf(HWND window) = 0;
    virtual std::vector<HWND> childrenOf(HWND window) = 0;
};

// The process of the application `window` stands for, or nothing when it stands for none
// (see above). `className` and `process` are the window's class and process when the caller has
// them already, else they are asked.
std::optional<DWORD> applicationProcessOf(HWND window, WindowFacts& facts,
                                          std::optional<std::wstring> className = std::nullopt,
                                          std::optional<DWORD> process = std::nullopt);

// WindowFacts from Windows itself.
class SystemWindowFacts final : public WindowFacts {
public:
    std::wstring classOf(HWND window) override;
    DWORD processOf(HWND window) override;
    std::vector<HWND> childrenOf(HWND window) override;
};

}  // namespace lumart::win32
