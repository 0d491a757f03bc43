// Preferences kept as one file per key in a folder of their own, the same on every desktop that
// has files; each backend supplies only its file system's steps (platform/shared/disk.h) and
// where the folder is.
//
// Replacing a value is atomic: the bytes go to a temporary file beside the file they replace,
// which is flushed to disk and renamed over the old file, and the folder is flushed after it. A
// crash at any instant leaves either the old document or the new one, never a torn file, and a
// write that fails at any step leaves the old file exactly as it was, and says why.
//
// Threads. Every call is made on the main thread, which must never wait for the disk: flushing a
// file can take seconds on a busy disk, and the keyboard may be held for an arrow meanwhile. So
// setData does on the main thread only what decides whether the save can succeed (the folder,
// the temporary file, room on the disk for every byte) and hands the writing, flushing and
// renaming to a writer thread of its own, in the order the saves came. A read right after a save
// gives the saved bytes, before they are on disk. What the disk reports only at the flush is said
// on the reporter's line: the save was accepted by then, and the previous document stays whole.
// flush() waits for the writer, and so does the destructor.
//
// A file larger than kMaxDocumentBytes is unreadable, said on the reporter's line and left as it
// is; a table too large to be read back is never written.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/shared/disk.h"

namespace lumart::shared {

class FilePreferences : public Preferences {
public:
    // Takes one line, without its newline, saying why a value could not be read or stored. Called
    // on the main thread, or on the writer thread for what fails once the writing has begun.
    using Reporter = std::function<void(const std::string& line)>;

    // The largest document read or written: 16 MiB. A table of taught buttons takes a few
    // hundred bytes per application.
    static constexpr std::size_t kMaxDocumentBytes = std::size_t{16} << 20;

    // Without a reporter, the lines go to stderr, after "lumart-yon: ".
    explicit FilePreferences(std::unique_ptr<Disk> disk, Reporter report = {});
    // Waits until every accepted save is on disk.
    ~FilePreferences() override;
    FilePreferences(const FilePreferences&) = delete;
    FilePreferences& operator=(const FilePreferences&) = delete;

    // The bytes of the last save of the key, else of its file; nothing when the file is missing
    // or cannot be read whole.
    std::optional<std::string> dataForKey(std::string_view key) override;
    // True once the save is sure to find room and to be written (see the threads above).
    bool setData(std::string_view key, std::string_view bytes) override;
    // A file beside the key's, named "<key>.unreadable-<UTC date and time>" (with "-2", "-3"...
    // when that name is taken), written whole before it appears under its name, and flushed
    // before any later save replaces anything.
    std::optional<std::string> keepUnreadable(std::string_view key,
                                              std::string_view bytes) override;

    // Blocks until every save accepted so far is on disk or has been reported as failed. Safe
    // from any thread.
    void flush();

protected:
    const Disk& disk() const { return *disk_; }

private:
    void report(const std::string& line) const;

    std::unique_ptr<Disk> disk_;
    Reporter report_;
    struct Writer;
    std::unique_ptr<Writer> writer_;
};

}  // namespace lumart::shared
