// Preferences kept as one file per key in a folder of their own: on Windows,
// %APPDATA%\Lumart Yön\ (the user's roaming application data).
//
// The shared file preferences (platform/shared/file_preferences.h: atomic replacement, the writer
// thread, the limit, kept copies) over the Win32 steps of platform/win32/windows_disk.h. Paths
// are wide at every call to Windows; the folder's name is not ASCII.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/shared/file_preferences.h"
#include "platform/win32/windows_disk.h"

namespace lumart::win32 {

class FilePreferences final : public shared::FilePreferences {
public:
    // `folder` is created (with its parents) on the first write. Without a reporter, the lines
    // go to stderr, after "lumart-yon: ".
    explicit FilePreferences(std::wstring folder, Reporter report = {});

    // %APPDATA%\Lumart Yön, from the known folder (else the APPDATA variable); nothing when
    // neither can be had.
    static std::optional<std::wstring> defaultFolder();

    std::wstring folder() const;
    // The file that holds the key's value, or nothing for a key that cannot name a file in the
    // folder (empty, ".", "..", a reserved device name, or holding a separator, a character
    // Windows forbids in names, or a control character).
    std::optional<std::wstring> pathForKey(std::string_view key) const;
};

}  // namespace lumart::win32
