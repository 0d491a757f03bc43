// Running applications, known by their executables, and the application in front.
//
// The bundle identifier is the executable's file name in lower case ("sumatrapdf.exe"); the
// localized name is the FileDescription of its version resource, else the file name without
// ".exe". Names are kept per process, with a handle to the process held open beside them:
// Windows never gives the id of a process to another while a handle to it is open, so a kept
// name is never that of another program, and the key path, which asks while a key waits, pays
// no call to the kernel for it. A process is named when it comes to the front; one first met
// while a key waits (key_path.h) is named by its file until the version resource can be read
// off the key path. Handles of processes that have ended are let go when the table
// grows.
//
// A store app is known by the process inside its frame, not by the frame's shared host
// (hosted_apps.h).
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
#include "platform/win32/text_focus.h"
#include "platform/win32/window_mirror.h"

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
    bool isWaitingForInput(ProcessID pid) override;
    // What the text focus watch last heard for the process (text_focus.h); unknown without one.
    TextInputFocus textInputFocus(ProcessID pid) override {
        return textFocus_ ? textFocus_->focusIn(static_cast<DWORD>(pid)) : TextInputFocus::unknown;
    }
    void setTextFocusWatch(TextFocusWatch* watch) { textFocus_ = watch; }
    // What the focus watch's thread last heard of the browser's page (page_sites.h).
    std::optional<std::string> pageSite(ProcessID pid) override {
        return textFocus_ ? textFocus_->siteFor(static_cast<DWORD>(pid)) : std::nullopt;
    }

    // The window that makes its owner the application in front.
    HWND frontmostWindow();
    // Told the foreground window each time it is read, so that the kept window list is not
    // trusted across a change of the foreground it has not heard of yet.
    void setWindowMirror(WindowMirror* mirror) { mirror_ = mirror; }

private:
    struct Named {
        HANDLE process = nullptr;  // held open: the id stays this process's
        std::string bundleIdentifier;
        std::string localizedName;
        std::wstring imagePath;
        bool described = false;  // the version resource has been read
    };
    const Named* named(ProcessID pid);
    bool countsAsFrontmost(HWND window);
    void forgetEndedProcesses();
    void foregroundChanged(HWND window);
    static void CALLBACK winEventProc(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object,
                                      LONG child, DWORD thread, DWORD time);

    std::map<ProcessID, Named> names_;
    HWND lastFrontmost_ = nullptr;
    // The verdict of countsAsFrontmost on the window last asked about.
    HWND lastAsked_ = nullptr;
    bool lastAskedCounts_ = false;
    // The application process of the window last in front, while it is a desktop program's.
    HWND frontmostAsked_ = nullptr;
    std::optional<DWORD> frontmostProcess_;
    HWINEVENTHOOK foregroundHook_ = nullptr;
    WindowMirror* mirror_ = nullptr;
    TextFocusWatch* textFocus_ = nullptr;
    DWORD ownPID_;
    static Win32Workspace* current_;
};

}  // namespace lumart::win32
