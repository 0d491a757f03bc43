// Preferences kept as one file per key in a folder of their own: on Windows,
// %APPDATA%\Lumart Yön\ (the user's roaming application data).
//
// Replacing a value is atomic: the bytes go to a temporary file in the same folder, which is
// flushed to disk and moved over the old file with MoveFileExW (replace, write-through). A
// crash at any instant leaves either the old document or the new one, never a torn file, and
// a write that fails at any step leaves the old file exactly as it was. Paths are wide
// throughout; the folder's name is not ASCII. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace lumart::win32 {

class FilePreferences final : public Preferences {
public:
    // `folder` is created (with its parents) on the first write.
    explicit FilePreferences(std::wstring folder);

    // %APPDATA%\Lumart Yön, from the known folder (else the APPDATA variable); nothing when
    // neither can be had.
    static std::optional<std::wstring> defaultFolder();

    const std::wstring& folder() const { return folder_; }
    // The file that holds the key's value, or nothing for a key that cannot name a file in the
    // folder (empty, ".", "..", a reserved device name, or holding a separator, a character
    // Windows forbids in names, or a control character).
    std::optional<std::wstring> pathForKey(std::string_view key) const;

    std::optional<std::string> dataForKey(std::string_view key) override;
    bool setData(std::string_view key, std::string_view bytes) override;
    // A file beside the key's, "<key>.unreadable-<UTC date and time>" (with "-2", "-3"... when
    // that name is taken), made new so that it never replaces a file, and flushed.
    std::optional<std::string> keepUnreadable(std::string_view key,
                                              std::string_view bytes) override;

private:
    std::wstring folder_;
};

}  // namespace lumart::win32
