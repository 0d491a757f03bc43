#include "platform/win32/file_preferences.h"

#include <memory>
#include <utility>

#include <windows.h>

#include <shlobj.h>

#include "platform/win32/wide_text.h"

namespace lumart::win32 {

namespace {

constexpr wchar_t kAppFolder[] = L"Lumart Y\u00f6n";

}  // namespace

FilePreferences::FilePreferences(std::wstring folder, Reporter report)
    : shared::FilePreferences(std::make_unique<WindowsDisk>(toUtf8(folder)), std::move(report)) {}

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

std::wstring FilePreferences::folder() const { return toWide(disk().folder()); }

std::optional<std::wstring> FilePreferences::pathForKey(std::string_view key) const {
    const auto path = disk().pathForKey(key);
    if (!path) return std::nullopt;
    return toWide(*path);
}

}  // namespace lumart::win32
