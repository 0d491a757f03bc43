// Preferences kept as one file per key in a folder of their own (on Linux,
// $XDG_CONFIG_HOME/lumart-yon/, or ~/.config/lumart-yon/ without it).
//
// Plain POSIX: no X11 or Qt type is seen here, so the unit builds and is tested anywhere.
//
// Replacing a value is atomic: the bytes go to a temporary file in the same folder as the file
// they replace, which is flushed to disk, renamed over the old file, and the folder is flushed
// after it. A crash at any instant leaves either the old document or the new one, never a torn
// file, and a write that fails at any step leaves the old file exactly as it was. A key's file
// that is a symbolic link stays one: its target is replaced, in the target's folder.
//
// Threads. Every call is made on the main thread, which must never wait for the disk: flushing a
// file can take seconds on a busy disk, and the keyboard may be frozen for an arrow meanwhile.
// So setData does on the main thread only what decides whether the save can succeed (the folder,
// the temporary file, and room on the disk for every byte, reserved with fallocate) and hands the
// writing, flushing and renaming to a writer thread of its own, in the order the saves came. A
// read right after a save gives the saved bytes, before they are on disk. What the disk reports
// only at the flush (an I/O error, the folder gone) is said on the reporter's line: the save was
// accepted by then, and the previous document stays whole. flush() waits for the writer.
//
// Reading never blocks either: anything but a regular file (a FIFO, a device, a folder) and a
// file larger than kMaxDocumentBytes are unreadable, said on the reporter's line and left as they
// are; a table too large to be read back is never written.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace lumart::x11 {

class FilePreferences final : public Preferences {
public:
    // Takes one line, without its newline, saying why a value could not be read or stored. Called
    // on the main thread, or on the writer thread for what fails once the writing has begun.
    using Reporter = std::function<void(const std::string& line)>;

    // The largest document read or written: 16 MiB. A table of taught buttons takes a few
    // hundred bytes per application.
    static constexpr std::size_t kMaxDocumentBytes = std::size_t{16} << 20;

    // `folder` is created (with its parents, private to the user) on the first write. Without a
    // reporter, the lines go to stderr, after "lumart-yon: ".
    explicit FilePreferences(std::string folder, Reporter report = {});
    // Waits until every accepted save is on disk.
    ~FilePreferences() override;
    FilePreferences(const FilePreferences&) = delete;
    FilePreferences& operator=(const FilePreferences&) = delete;

    // $XDG_CONFIG_HOME/lumart-yon when that is an absolute path, else $HOME/.config/lumart-yon;
    // nothing when neither can be had.
    static std::optional<std::string> defaultFolder();

    const std::string& folder() const { return folder_; }
    // The file that holds the key's value, or nothing for a key that cannot name a file in the
    // folder (empty, ".", "..", or holding '/' or a NUL).
    std::optional<std::string> pathForKey(std::string_view key) const;

    // The bytes of the last save of the key, else of its file; nothing when the file is missing
    // or cannot be read whole.
    std::optional<std::string> dataForKey(std::string_view key) override;
    // True once the save is sure to find room and to be written (see the threads above).
    bool setData(std::string_view key, std::string_view bytes) override;
    // A file beside the key's, named "<key>.unreadable-<UTC date and time>" (with "-2", "-3"...
    // when that name is taken), written whole and flushed before it appears under its name.
    std::optional<std::string> keepUnreadable(std::string_view key,
                                              std::string_view bytes) override;

    // Blocks until every save accepted so far is on disk or has been reported as failed. Safe
    // from any thread.
    void flush();

private:
    void report(const std::string& line) const;

    std::string folder_;
    Reporter report_;
    struct Writer;
    std::unique_ptr<Writer> writer_;
};

}  // namespace lumart::x11
