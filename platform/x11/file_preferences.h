// Preferences kept as one file per key in a folder of their own (on Linux,
// $XDG_CONFIG_HOME/lumart-yon/, or ~/.config/lumart-yon/ without it).
//
// Plain POSIX: no X11 or Qt type is seen here, so the unit builds and is tested anywhere.
// Replacing a value is atomic: the bytes go to a temporary file in the same folder, which is
// flushed to disk, renamed over the old file, and the folder is flushed after it. A crash at any
// instant leaves either the old document or the new one, never a torn file, and a write that
// fails at any step leaves the old file exactly as it was. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace lumart::x11 {

class FilePreferences final : public Preferences {
public:
    // `folder` is created (with its parents, private to the user) on the first write.
    explicit FilePreferences(std::string folder);

    // $XDG_CONFIG_HOME/lumart-yon when that is an absolute path, else $HOME/.config/lumart-yon;
    // nothing when neither can be had.
    static std::optional<std::string> defaultFolder();

    const std::string& folder() const { return folder_; }
    // The file that holds the key's value, or nothing for a key that cannot name a file in the
    // folder (empty, ".", "..", or holding '/' or a NUL).
    std::optional<std::string> pathForKey(std::string_view key) const;

    // Nothing when the file is missing or cannot be read whole.
    std::optional<std::string> dataForKey(std::string_view key) override;
    bool setData(std::string_view key, std::string_view bytes) override;
    // A file beside the key's, named "<key>.unreadable-<UTC date and time>" (with "-2", "-3"...
    // when that name is taken), written whole and flushed before it appears under its name.
    std::optional<std::string> keepUnreadable(std::string_view key,
                                              std::string_view bytes) override;

private:
    std::string folder_;
};

}  // namespace lumart::x11
