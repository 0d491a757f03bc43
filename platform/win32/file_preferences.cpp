/*
 * Stores each key's bytes in a file named after the key, and refuses keys that Windows could not
 * keep as a distinct plain file name. Reads, writes and rescue copies all begin with pathForKey,
 * so a refused key touches no file. setData writes a temporary file, flushes and closes it, then
 * moves it over the old one; keepUnreadable writes straight to a new name and never overwrites.
 * Failures come back as false or nothing, and a failed write deletes its partial file.
 */
#include "platform/win32/file_preferences.h"

#include <cstdio>
#include <vector>

#include <windows.h>

#include <shlobj.h>

#include "platform/win32/wide_text.h"

namespace lumart::win32 {

namespace {

constexpr wchar_t kAppFolder[] = L"Lumart Y\u00f6n";

// Sole owner of a Win32 handle. Both null and INVALID_HANDLE_VALUE count as no handle.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    // Reports whether CloseHandle succeeded, so that a writer can treat a failed close as a failed
    // write. Closing again does nothing and returns true.
    bool close() {
        if (!valid()) return true;
        const bool closed = CloseHandle(handle_) != FALSE;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

// Works from the leaf upwards. For C:\a\b with neither folder there, the last slash is at index 4,
// so C:\a is made first; its own slash is at index 2, which ends the recursion. A plain file
// already at the path gives false.
bool makeFolders(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const auto slash = path.find_last_of(L"\\/");
    // Stop at a drive ("C:") or a share root.
    if (slash != std::wstring::npos && slash > 2 && !makeFolders(path.substr(0, slash))) {
        return false;
    }
    // A folder that another process made after the check above counts as success.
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
    // The length test keeps longer names usable: "com1.txt" has the stem COM1 and is refused,
    // while "COM10" has five characters and is allowed.
    return stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT")) &&
           stem[3] >= L'1' && stem[3] <= L'9';
}

}  // namespace

FilePreferences::FilePreferences(std::wstring folder) : folder_(std::move(folder)) {
    while (folder_.size() > 3 && (folder_.back() == L'\\' || folder_.back() == L'/')) {
        folder_.pop_back();
    }
}

std::optional<std::wstring> FilePreferences::defaultFolder() {
    PWSTR known = nullptr;
    std::wstring base;
    if (SUCCEEDED(
            SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &known)) &&
        known) {
        base = known;
    }
    // The shell wants this buffer freed whether or not the call succeeded, and freeing null does
    // nothing.
    CoTaskMemFree(known);
    if (base.empty()) {
        wchar_t buffer[MAX_PATH] = {};
        const DWORD length = GetEnvironmentVariableW(L"APPDATA", buffer, MAX_PATH);
        // A length of MAX_PATH or more is the size the variable would need, which means the buffer
        // was not filled.
        if (length == 0 || length >= MAX_PATH) return std::nullopt;
        base = buffer;
    }
    return base + L"\\" + kAppFolder;
}

std::optional<std::wstring> FilePreferences::pathForKey(std::string_view key) const {
    const std::wstring name = toWide(key);
    if (name.empty() || name == L"." || name == L"..") return std::nullopt;
    if (toUtf8(name) != key) return std::nullopt;  // not UTF-8: no name spells it
    for (wchar_t c : name) {
        if (c < 0x20 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos) {
            return std::nullopt;
        }
    }
    // Windows drops dots and spaces at the end of a name, so "a." and "a" would share one file.
    if (name.back() == L'.' || name.back() == L' ' || isReservedName(name)) return std::nullopt;
    return folder_ + L"\\" + name;
}

std::optional<std::string> FilePreferences::dataForKey(std::string_view key) {
    const auto path = pathForKey(key);
    if (!path) return std::nullopt;
    // Sharing delete access lets the file be replaced or removed while it is being read; sharing
    // no write access keeps writers out meanwhile.
    Handle file(CreateFileW(path->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return std::nullopt;
    std::string bytes;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                      nullptr)) {
            return std::nullopt;  // half a document is no document
        }
        // A successful read of no bytes is the end of the file. An empty file therefore gives an
        // empty string, not nothing.
        if (got == 0) break;
        bytes.append(buffer.data(), got);
    }
    return bytes;
}

bool FilePreferences::setData(std::string_view key, std::string_view bytes) {
    const auto path = pathForKey(key);
    if (!path) return false;
    if (!makeFolders(folder_)) return false;

    // The temporary file sits in the same folder, so the move never crosses volumes. Its name
    // is unique to this process and moment; a save killed before its move leaves one behind,
    // which the next save of the key removes.
    const std::wstring prefix = folder_ + L"\\." + toWide(key) + L".";
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((prefix + L"*.tmp").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            DeleteFileW((folder_ + L"\\" + found.cFileName).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    const std::wstring temporary = prefix + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(counter.QuadPart) + L".tmp";

    bool written = false;
    {
        // CREATE_NEW refuses a name already in use, and the share mode of 0 keeps other openers
        // out while the bytes go in.
        Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) return false;
        written = true;
        std::string_view rest = bytes;
        while (written && !rest.empty()) {
            // WriteFile counts in a DWORD, so larger data goes in pieces of at most 1 GiB. A write
            // that reports success but no bytes counts as failure, or the loop would never end.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 30));
            DWORD done = 0;
            written = WriteFile(file.get(), rest.data(), chunk, &done, nullptr) && done > 0;
            rest.remove_prefix(done);
        }
        // The flush puts the bytes on disk before the move makes them the key's value. The close
        // must come first too, as the file was opened without sharing and could not be moved while
        // open.
        written = written && FlushFileBuffers(file.get()) && file.close();
    }
    if (!written || !MoveFileExW(temporary.c_str(), path->c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> FilePreferences::keepUnreadable(std::string_view key,
                                                           std::string_view bytes) {
    const auto path = pathForKey(key);
    if (!path) return std::nullopt;
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    char stamp[32] = "";
    std::snprintf(stamp, sizeof stamp, "%04u%02u%02uT%02u%02u%02uZ", utc.wYear, utc.wMonth,
                  utc.wDay, utc.wHour, utc.wMinute, utc.wSecond);
    // The stamp counts whole seconds, so a second copy within the same second finds its name taken
    // and becomes "-2". After 100 names the attempt is given up.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::string name = std::string(key) + ".unreadable-" + stamp;
        if (attempt > 1) name.append("-").append(std::to_string(attempt));
        const std::wstring kept = folder_ + L"\\" + toWide(name);
        Handle file(CreateFileW(kept.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) {
            // Only a taken name is worth another attempt; a missing folder or refused access would
            // fail the same way each time.
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            break;
        }
        bool written = true;
        std::string_view rest = bytes;
        while (written && !rest.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 30));
            DWORD done = 0;
            written = WriteFile(file.get(), rest.data(), chunk, &done, nullptr) && done > 0;
            rest.remove_prefix(done);
        }
        written = written && FlushFileBuffers(file.get()) && file.close();
        if (!written) {
            // The file must be closed before it can be deleted, since it was opened without
            // sharing.
            file.close();
            DeleteFileW(kept.c_str());
            break;
        }
        std::fprintf(stderr,
                     "lumart-yon: the learned positions in %s cannot be read; they are kept as "
                     "they were in %s, and the file is written anew\n",
                     toUtf8(*path).c_str(), toUtf8(kept).c_str());
        // The bare file name is returned, without the folder.
        return name;
    }
    std::fprintf(stderr,
                 "lumart-yon: the learned positions in %s cannot be read, and a copy of them "
                 "cannot be kept (error %lu); the file is left as it is\n",
                 toUtf8(*path).c_str(), static_cast<unsigned long>(GetLastError()));
    return std::nullopt;
}

}  // namespace lumart::win32
