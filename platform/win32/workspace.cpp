#include "platform/win32/workspace.h"

#include <vector>

#include "platform/win32/hosted_apps.h"
#include "platform/win32/key_path.h"
#include "platform/win32/wide_text.h"

namespace lumart::win32 {

namespace {

// The table size from which named() sweeps before adding an entry. It is no upper limit: entries
// of live processes stay, so the table can grow past it.
constexpr std::size_t kNamesBeforePruning = 64;

// Tries buffers of 260, 1040, 4160 and 16640 characters; a path that does not fit the last one
// gives nothing.
std::optional<std::wstring> imagePathOf(HANDLE process) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Set anew on each attempt, because the call uses it both ways: buffer capacity going in,
        // path length without the terminator coming out.
        DWORD size = static_cast<DWORD>(buffer.size());
        if (QueryFullProcessImageNameW(process, 0, buffer.data(), &size)) {
            return std::wstring(buffer.data(), size);
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
        buffer.resize(buffer.size() * 4);
    }
    return std::nullopt;
}

// The FileDescription of the image's version resource, in its first listed language.
std::optional<std::wstring> fileDescriptionOf(const std::wstring& imagePath) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(imagePath.c_str(), &ignored);
    if (size == 0) return std::nullopt;
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(imagePath.c_str(), 0, size, data.data())) return std::nullopt;
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT length = 0;
    // The pointers VerQueryValueW hands out point into data, so nothing may use them once data is
    // gone. Here length counts bytes, and fewer than four would not hold one full pair.
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &length) ||
        length < sizeof(Translation)) {
        return std::nullopt;
    }
    wchar_t query[64];
    // The string table is named by language and code page as four hex digits each: 0x0409 with
    // 0x04b0 gives \StringFileInfo\040904b0\FileDescription.
    swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\FileDescription", translations[0].language,
             translations[0].codePage);
    wchar_t* text = nullptr;
    if (!VerQueryValueW(data.data(), query, reinterpret_cast<void**>(&text), &length) || !text ||
        length == 0) {
        return std::nullopt;
    }
    // For a string, length counts characters and may include the terminator, so the copy stops at
    // the first NUL or at length, whichever comes first.
    std::wstring description(text, wcsnlen(text, length));
    while (!description.empty() && iswspace(description.back()))
        description.pop_back();
    // A description of nothing but blanks counts as missing, so that named() falls back to the
    // file name.
    if (description.empty()) return std::nullopt;
    return description;
}

std::wstring_view fileNamePart(std::wstring_view path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

// Window classes of the shell's taskbar and tray (Wine's tray window uses the first too).
bool isShellTray(HWND window) {
    wchar_t className[64] = {};
    if (!GetClassNameW(window, className, 64)) return false;
    const std::wstring_view name(className);
    return name == L"Shell_TrayWnd" || name == L"Shell_SecondaryTrayWnd" ||
           name == L"NotifyIconOverflowWindow" || name == L"TopLevelWindowForOverflowXamlIsland" ||
           name == L"__winex11_standalone_tray";
}

}  // namespace

std::wstring bundleIdentifierForImage(std::wstring_view imagePath) {
    std::wstring name(fileNamePart(imagePath));
    // LCMapStringEx rejects a source length of zero, so an empty name returns early.
    if (name.empty()) return name;
    std::wstring lower(name.size() * 2 + 1, L'\0');
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, name.data(),
                                     static_cast<int>(name.size()), lower.data(),
                                     static_cast<int>(lower.size()), nullptr, nullptr, 0);
    // If the mapping fails, the name is returned in its original case. On success length has no
    // terminator in it, since the source length was given explicitly.
    if (length <= 0) return name;
    lower.resize(static_cast<std::size_t>(length));
    return lower;
}

std::wstring displayNameForImage(std::wstring_view imagePath) {
    std::wstring name(fileNamePart(imagePath));
    // The name must be longer than the suffix, so "Setup.EXE" gives "Setup" while a file called
    // just ".exe" keeps its name.
    if (name.size() > 4 &&
        CompareStringOrdinal(name.data() + name.size() - 4, 4, L".exe", 4, TRUE) == CSTR_EQUAL) {
        name.resize(name.size() - 4);
    }
    return name;
}

Win32Workspace* Win32Workspace::current_ = nullptr;

Win32Workspace::Win32Workspace() : ownPID_(GetCurrentProcessId()) {
    // Set before the hook is installed: the callback receives no user pointer and finds the object
    // only through current_.
    current_ = this;
    foregroundHook_ = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                      &Win32Workspace::winEventProc, 0, 0, WINEVENT_OUTOFCONTEXT);
    // The hook reports changes only, so the window already in front is recorded here.
    foregroundChanged(GetForegroundWindow());
}

Win32Workspace::~Win32Workspace() {
    if (foregroundHook_) UnhookWinEvent(foregroundHook_);
    for (auto& [pid, entry] : names_)
        CloseHandle(entry.process);
    if (current_ == this) current_ = nullptr;
}

void CALLBACK Win32Workspace::winEventProc(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG,
                                           DWORD, DWORD) {
    if (current_ && object == OBJID_WINDOW) current_->foregroundChanged(window);
}

// Keeps the verdict for one window, so repeated questions about the same foreground cost no
// further process or class lookup. Null is answered before the comparison because lastAsked_
// itself starts as null.
bool Win32Workspace::countsAsFrontmost(HWND window) {
    if (!window) return false;
    if (window == lastAsked_) return lastAskedCounts_;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    lastAsked_ = window;
    lastAskedCounts_ = pid != 0 && pid != ownPID_ && !isShellTray(window);
    return lastAskedCounts_;
}

void Win32Workspace::foregroundChanged(HWND window) {
    if (!countsAsFrontmost(window)) return;
    lastFrontmost_ = window;
    // Named now, from the message loop, so that the first arrow in this application finds its
    // name kept.
    SystemWindowFacts facts;
    const auto pid = applicationProcessOf(window, facts);
    if (pid && !gOnKeyPath) named(static_cast<ProcessID>(*pid));
}

HWND Win32Workspace::frontmostWindow() {
    HWND foreground = GetForegroundWindow();
    if (mirror_) mirror_->foregroundSeen(foreground);
    if (countsAsFrontmost(foreground)) {
        lastFrontmost_ = foreground;
        return foreground;
    }
    if (lastFrontmost_ && IsWindow(lastFrontmost_)) return lastFrontmost_;
    return foreground;
}

const Win32Workspace::Named* Win32Workspace::named(ProcessID pid) {
    if (pid <= 0) return nullptr;
    if (auto found = names_.find(pid); found != names_.end()) {
        Named& entry = found->second;
        if (!entry.described && !gOnKeyPath) {
            entry.described = true;
            if (auto description = fileDescriptionOf(entry.imagePath)) {
                entry.localizedName = toUtf8(*description);
            }
        }
        return &entry;
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                 static_cast<DWORD>(pid));
    if (!process) return nullptr;
    const auto image = imagePathOf(process);
    if (!image) {
        CloseHandle(process);
        return nullptr;
    }
    if (names_.size() >= kNamesBeforePruning) forgetEndedProcesses();
    Named entry;
    entry.process = process;
    entry.bundleIdentifier = toUtf8(bundleIdentifierForImage(*image));
    entry.imagePath = *image;
    // Reading the version resource opens the image file: not while a key waits. Until the
    // next question off the key path the name is the file's.
    entry.described = !gOnKeyPath;
    const auto description = entry.described ? fileDescriptionOf(*image) : std::nullopt;
    entry.localizedName = toUtf8(description.value_or(displayNameForImage(*image)));
    return &(names_[pid] = std::move(entry));
}

void Win32Workspace::forgetEndedProcesses() {
    for (auto it = names_.begin(); it != names_.end();) {
        // A process handle becomes signalled when the process ends, and a zero timeout tests that
        // without blocking. Named does not close its handle itself, so that must happen before the
        // erase.
        if (WaitForSingleObject(it->second.process, 0) == WAIT_OBJECT_0) {
            CloseHandle(it->second.process);
            it = names_.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<RunningApplication> Win32Workspace::runningApplication(ProcessID pid) {
    if (const Named* entry = named(pid)) {
        return RunningApplication{pid, entry->bundleIdentifier, entry->localizedName};
    }
    // A live process we may not look into (another user's, or elevated) runs, unnamed.
    if (pid > 0) {
        if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid))) {
            CloseHandle(process);
            return RunningApplication{pid, std::nullopt, std::nullopt};
        }
        // Being denied access still shows that the id belongs to a process; other errors count as
        // not running.
        if (GetLastError() == ERROR_ACCESS_DENIED) {
            return RunningApplication{pid, std::nullopt, std::nullopt};
        }
    }
    return std::nullopt;
}

std::optional<RunningApplication> Win32Workspace::frontmostApplication() {
    HWND window = frontmostWindow();
    if (!window) return std::nullopt;
    // A store app's frame stands for the app inside it, as the window list says. A desktop
    // program's window keeps its process for life: the last answer stands while it is in front.
    if (window != frontmostAsked_ || !frontmostProcess_) {
        SystemWindowFacts facts;
        const std::wstring className = facts.classOf(window);
        const auto pid = applicationProcessOf(window, facts, className);
        if (!pid) return std::nullopt;
        frontmostAsked_ = className == kStoreFrameClass ? nullptr : window;
        frontmostProcess_ = *pid;
        return runningApplication(static_cast<ProcessID>(*pid));
    }
    return runningApplication(static_cast<ProcessID>(*frontmostProcess_));
}

ProcessID Win32Workspace::currentProcessIdentifier() { return static_cast<ProcessID>(ownPID_); }

// WaitForInputIdle with no wait: WAIT_TIMEOUT while the process's GUI thread still has input
// it has not taken. A process we may not open, or one with no GUI thread, cannot say.
bool Win32Workspace::isWaitingForInput(ProcessID pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                 static_cast<DWORD>(pid));
    if (!process) return true;
    const DWORD result = WaitForInputIdle(process, 0);
    CloseHandle(process);
    return result != WAIT_TIMEOUT;
}

}  // namespace lumart::win32
