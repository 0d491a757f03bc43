#include "platform/win32/windows_disk.h"

#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <utility>
#include <vector>

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace lumart::win32 {

namespace {

// The system's words for an error, with its number.
std::string errorText(DWORD code = GetLastError()) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words(text ? text : L"", text ? length : 0);
    LocalFree(text);
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' ||
                              words.back() == L' ' || words.back() == L'.')) {
        words.pop_back();
    }
    const std::string number = "error " + std::to_string(code);
    return words.empty() ? number : toUtf8(words) + " (" + number + ")";
}

class WindowsFile final : public shared::OpenFile {
public:
    explicit WindowsFile(HANDLE handle) : handle_(handle) {}
    ~WindowsFile() override {
        if (valid()) CloseHandle(handle_);
    }
    WindowsFile(const WindowsFile&) = delete;
    WindowsFile& operator=(const WindowsFile&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

    bool write(std::string_view bytes, std::string& why) override {
        while (!bytes.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD done = 0;
            if (!WriteFile(handle_, bytes.data(), chunk, &done, nullptr) || done == 0) {
                why = errorText();
                return false;
            }
            bytes.remove_prefix(done);
        }
        return true;
    }
    bool flush(std::string& why) override {
        if (FlushFileBuffers(handle_)) return true;
        why = errorText();
        return false;
    }
    bool close(std::string& why) override {
        if (!valid()) return true;
        const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
        if (CloseHandle(handle)) return true;
        why = errorText();
        return false;
    }

private:
    HANDLE handle_;
};

bool makeFolders(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    const auto slash = path.find_last_of(L"\\/");
    // Stop at a drive ("C:") or a share root.
    if (slash != std::wstring::npos && slash > 2 && !makeFolders(path.substr(0, slash))) {
        return false;
    }
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool isReservedName(std::wstring_view name) {
    // CON, PRN, AUX, NUL, COM1-9, LPT1-9 name devices whatever follows a dot.
    std::wstring stem(name.substr(0, name.find(L'.')));
    for (auto& c : stem)
        c = static_cast<wchar_t>(towupper(c));
    static const wchar_t* const kReserved[] = {L"CON", L"PRN", L"AUX", L"NUL"};
    for (const wchar_t* reserved : kReserved) {
        if (stem == reserved) return true;
    }
    return stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT")) &&
           stem[3] >= L'1' && stem[3] <= L'9';
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string sizeText(std::uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

// The temporaries a save of `target` makes: ".<name>.<process>-<counter>.tmp" beside it.
std::wstring temporaryPattern(const std::string& folder, const std::string& name) {
    return toWide(folder) + L"\\." + toWide(name) + L".*.tmp";
}

std::string newTemporaryName(const std::string& folder, const std::string& name) {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return folder + "\\." + name + "." + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(counter.QuadPart) + ".tmp";
}

}  // namespace

bool isPassingRefusal(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED;
}

bool tryWhileHeld(const std::function<bool()>& attempt, std::span<const DWORD> pauses,
                  const std::function<void(DWORD)>& pause) {
    for (std::size_t tried = 0;; ++tried) {
        if (attempt()) return true;
        const DWORD error = GetLastError();
        if (!isPassingRefusal(error) || tried == pauses.size()) return false;
        pause(pauses[tried]);
        SetLastError(error);
    }
}

WindowsDisk::WindowsDisk(std::string folder, Pause pause)
    : folder_(std::move(folder)),
      pause_(pause ? std::move(pause) : Pause([](DWORD milliseconds) { Sleep(milliseconds); })) {
    while (folder_.size() > 3 && (folder_.back() == '\\' || folder_.back() == '/')) {
        folder_.pop_back();
    }
}

std::optional<std::string> WindowsDisk::pathForKey(std::string_view key) const {
    const std::wstring name = toWide(key);
    if (name.empty() || name == L"." || name == L"..") return std::nullopt;
    if (toUtf8(name) != key) return std::nullopt;  // not UTF-8: no name spells it
    for (wchar_t c : name) {
        if (c < 0x20 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos) {
            return std::nullopt;
        }
    }
    if (name.back() == L'.' || name.back() == L' ' || isReservedName(name)) return std::nullopt;
    return folder_ + "\\" + std::string(key);
}

std::string WindowsDisk::join(const std::string& folder, std::string_view name) const {
    return folder + "\\" + std::string(name);
}

std::string WindowsDisk::folderOf(const std::string& path) const {
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string WindowsDisk::nowAsText() const {
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    char stamp[32] = "";
    std::snprintf(stamp, sizeof stamp, "%04u%02u%02uT%02u%02u%02uZ", utc.wYear, utc.wMonth,
                  utc.wDay, utc.wHour, utc.wMinute, utc.wSecond);
    return stamp;
}

WindowsDisk::Read WindowsDisk::read(const std::string& path, std::size_t limit) {
    Read result;
    // Shared for writing too: a kept copy is still open on the writer thread until it is flushed,
    // and no save writes a key's file in place.
    WindowsFile file(CreateFileW(toWide(path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return result;
        result.outcome = Read::Outcome::Unreadable;
        result.why = errorText(error);
        return result;
    }
    // A device or a pipe under the name is not read: it may never end.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        result.outcome = Read::Outcome::Unreadable;
        result.why = "it is not a file";
        return result;
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.get(), &size) && static_cast<std::uint64_t>(size.QuadPart) > limit) {
        result.outcome = Read::Outcome::TooLarge;
        result.size = static_cast<std::uint64_t>(size.QuadPart);
        return result;
    }
    std::string bytes;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                      nullptr)) {
            result.outcome = Read::Outcome::Unreadable;  // half a document is no document
            result.why = errorText();
            return result;
        }
        if (got == 0) break;
        bytes.append(buffer.data(), got);
        // The file may grow while it is read.
        if (bytes.size() > limit) {
            result.outcome = Read::Outcome::TooLarge;
            result.size = bytes.size();
            return result;
        }
    }
    result.outcome = Read::Outcome::Bytes;
    result.bytes = std::move(bytes);
    return result;
}

bool WindowsDisk::makeFolder(std::string& why) {
    if (makeFolders(toWide(folder_))) return true;
    why = errorText();
    return false;
}

std::optional<WindowsDisk::Staged> WindowsDisk::stage(
    const std::string& path, std::size_t size, std::size_t limit,
    const std::function<void(const std::string&)>& report, std::string& why) {
    const std::wstring target = toWide(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // Only a file is replaced: a folder there is the user's.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            why = path + " is a folder; it is left as it is";
            return std::nullopt;
        }
        // The move at the end needs the file to let itself be replaced: a program that holds it
        // open without sharing its deletion makes the save fail here, not on the writer thread.
        HANDLE opened = INVALID_HANDLE_VALUE;
        tryWhileHeld(
            [&] {
                opened = CreateFileW(target.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
                return opened != INVALID_HANDLE_VALUE;
            },
            kMainThreadRetryPauses, pause_);
        WindowsFile existing(opened);
        if (!existing.valid()) {
            why = errorText() + "; the file there is left as it was";
            return std::nullopt;
        }
        // A file too large to be read was never read, so the core could not keep a copy of it
        // as it keeps what it reads and cannot understand: it is kept here, by a second name
        // (or a copy, where the volume has no hard links), before the save replaces it.
        LARGE_INTEGER bytes{};
        if (GetFileSizeEx(existing.get(), &bytes) &&
            static_cast<std::uint64_t>(bytes.QuadPart) > limit) {
            const std::string stamp = nowAsText();
            std::string kept;
            for (int attempt = 1; attempt <= 100 && kept.empty(); ++attempt) {
                std::string name = path + ".unreadable-" + stamp;
                if (attempt > 1) name += "-" + std::to_string(attempt);
                const std::wstring wide = toWide(name);
                if (CreateHardLinkW(wide.c_str(), target.c_str(), nullptr) ||
                    (GetLastError() != ERROR_ALREADY_EXISTS &&
                     GetLastError() != ERROR_FILE_EXISTS &&
                     CopyFileW(target.c_str(), wide.c_str(), TRUE))) {
                    kept = name;
                } else if (GetLastError() != ERROR_ALREADY_EXISTS &&
                           GetLastError() != ERROR_FILE_EXISTS) {
                    break;
                }
            }
            if (kept.empty()) {
                why = "a copy of the file there cannot be kept: " + errorText();
                return std::nullopt;
            }
            report("the learned positions in " + path + " were not read (" +
                   sizeText(static_cast<std::uint64_t>(bytes.QuadPart)) +
                   "); they are kept as they were in " + kept + ", and the file is written anew");
        }
    }

    // The temporary file sits in the same folder, so the move never crosses volumes. Its name
    // is unique to this process and moment.
    const std::string folder = folderOf(path);
    Staged staged;
    staged.target = path;
    staged.temporary = newTemporaryName(folder, nameOf(path));
    auto file = std::make_unique<WindowsFile>(CreateFileW(toWide(staged.temporary).c_str(),
                                                          GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file->valid()) {
        why = "cannot make a file in " + folder + ": " + errorText();
        return std::nullopt;
    }
    // Room for every byte is taken now, by giving the file its whole length, so that a full disk
    // or a quota fails this save here, where the caller learns of it.
    if (size > 0) {
        LARGE_INTEGER length{};
        length.QuadPart = static_cast<LONGLONG>(size);
        LARGE_INTEGER start{};
        if (!SetFilePointerEx(file->get(), length, nullptr, FILE_BEGIN) ||
            !SetEndOfFile(file->get()) ||
            !SetFilePointerEx(file->get(), start, nullptr, FILE_BEGIN)) {
            const DWORD error = GetLastError();
            file.reset();
            DeleteFileW(toWide(staged.temporary).c_str());
            why = errorText(error) + "; the file there is left as it was";
            return std::nullopt;
        }
    }
    staged.file = std::move(file);
    return staged;
}

bool WindowsDisk::renameOver(const std::string& temporary, const std::string& target,
                             std::string& why) {
    const std::wstring from = toWide(temporary);
    const std::wstring to = toWide(target);
    if (tryWhileHeld(
            [&] {
                return MoveFileExW(from.c_str(), to.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
            },
            kWriterRetryPauses, pause_)) {
        return true;
    }
    why = errorText();
    return false;
}

void WindowsDisk::remove(const std::string& path) { DeleteFileW(toWide(path).c_str()); }

// A save killed before its move leaves its temporary file; the next save of the file removes
// it. The temporaries of saves still queued are open without sharing, and stay.
void WindowsDisk::afterReplace(const std::string& target) {
    const std::string folder = folderOf(target);
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(temporaryPattern(folder, nameOf(target)).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        DeleteFileW((toWide(folder) + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

std::unique_ptr<shared::OpenFile> WindowsDisk::createTemporary(std::string_view key,
                                                               std::string& temporary,
                                                               std::string& why) {
    // Not named as a save's temporary: a save's clean-up on the writer thread must not take it.
    temporary = newTemporaryName(folder_, std::string(key));
    temporary.replace(temporary.size() - 4, 4, ".keep");
    // Shared for reading and deletion: it is given its name, and may be read, while it is open
    // until the writer thread has flushed it.
    auto file = std::make_unique<WindowsFile>(
        CreateFileW(toWide(temporary).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file->valid()) return file;
    why = errorText();
    return nullptr;
}

WindowsDisk::Naming WindowsDisk::nameNew(const std::string& temporary, const std::string& path,
                                         std::string& why) {
    // Without MOVEFILE_REPLACE_EXISTING a name that is taken stays the other file's.
    const std::wstring from = toWide(temporary);
    const std::wstring to = toWide(path);
    if (tryWhileHeld(
            [&] { return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE; },
            kWriterRetryPauses, pause_)) {
        return Naming::Named;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return Naming::Taken;
    why = errorText(error);
    return Naming::Failed;
}

}  // namespace lumart::win32
