// Running applications, known by their executables, and the application in front.
//
// The bundle identifier is the executable's file name in lower case ("sumatrapdf.exe"); the
// localized name is the FileDescription of its version resource, else the file name without
// ".exe". Names are kept per process (checked against its creation time, so a reused process
// id is named afresh), since the key path asks for them while a key waits.
//
// The application in front is the owner of the foreground window, except while the foreground
// is the agent's own (its tray menu) or the shell's tray: then it is the application that was
// in front before, as opening a status menu on a Mac leaves the frontmost application alone.
// Main thread only.
#pragma once

#include <map>
#include <optional>
#include <string>

#include <windows.h>

#include "platform/platform.h"

namespace lumart::win32 {

// "C:\Apps\SumatraPDF.exe" gives "sumatrapdf.exe"; the file name part of any path, lower-cased
// without regard to the user's locale.
std::wstring bundleIdentifierForImage(std::wstring_view imagePath);
// The file name without a final ".exe" (in any case).
std::wstring displayNameForImage(std::wstring_view imagePath);

class Win32Workspace final : public Workspace {
public:
    Win32Workspace();
    ~Win32Workspace() override;
    Win32Workspace(const Win32Workspace&) = delete;
    Win32Workspace& operator=(const Win32Workspace&) = delete;

    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(ProcessID pid) override;
    ProcessID currentProcessIdentifier() override;

    // The window that makes its owner the application in front.
    HWND frontmostWindow();

private:
    struct Named {
        unsigned long long creationTime = 0;
        std::string bundleIdentifier;
        std::string localizedName;
    };
    const Named* named(ProcessID pid);
    bool countsAsFrontmost(HWND window) const;
    void foregroundChanged(HWND window);
    static void CALLBACK winEventProc(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object,
                                      LONG child, DWORD thread, DWORD time);

    std::map<ProcessID, Named> names_;
    HWND lastFrontmost_ = nullptr;
    HWINEVENTHOOK foregroundHook_ = nullptr;
    DWORD ownPID_;
    static Win32Workspace* current_;
};

}  // namespace lumart::win32
