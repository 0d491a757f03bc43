// What the shared file preferences need of one desktop's file system, each a small step that
// the backend speaks in its own calls: POSIX on Linux (platform/x11/posix_disk.h), Win32 with
// UTF-16 paths on Windows (platform/win32/windows_disk.h).
//
// Paths are UTF-8 here, as messages say them; a backend that names files otherwise converts at
// its own door. `why` receives the system's words for what failed.
//
// Threads. The steps that decide whether a save can succeed (stage, makeFolder, read, the kept
// copy's) are called on the main thread; write, flush, close, renameOver, flushFolder, remove and
// afterReplace on the preferences' writer thread. A Disk keeps no state that two threads share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumart::shared {

// A file opened for writing, closed on every path out.
class OpenFile {
public:
    virtual ~OpenFile() = default;
    virtual bool write(std::string_view bytes, std::string& why) = 0;
    // Until the bytes are on the disk itself.
    virtual bool flush(std::string& why) = 0;
    // False when closing reports a write the system could not finish.
    virtual bool close(std::string& why) = 0;
};

class Disk {
public:
    virtual ~Disk() = default;

    // The folder the keys' files live in.
    virtual const std::string& folder() const = 0;
    // The file that holds the key's value, or nothing for a key that names no file of the folder.
    virtual std::optional<std::string> pathForKey(std::string_view key) const = 0;
    // `name` in `folder`, with the desktop's separator.
    virtual std::string join(const std::string& folder, std::string_view name) const = 0;
    // The folder `path` is in.
    virtual std::string folderOf(const std::string& path) const = 0;
    // The UTC date and time as "YYYYMMDDTHHMMSSZ"; empty when the clock cannot be read.
    virtual std::string nowAsText() const = 0;

    // Reading a key's file, never waiting on anything but the disk and never past `limit`.
    struct Read {
        enum class Outcome { Bytes, Missing, Unreadable, TooLarge };
        Outcome outcome = Outcome::Missing;
        std::string bytes;       // Bytes
        std::string why;         // Unreadable
        std::uint64_t size = 0;  // TooLarge: as much as was seen
    };
    virtual Read read(const std::string& path, std::size_t limit) = 0;

    // The folder and its parents, private to the user where the desktop has such a thing.
    virtual bool makeFolder(std::string& why) = 0;

    // A replacement of `path` made ready: the file it replaces (the end of a link where the
    // desktop follows them) and a temporary file beside it, open, that is sure to take `size`
    // bytes. Everything that decides whether the save can succeed is done here; a file there
    // that is too large to be read is kept aside under a second name first, and `report` says
    // so. Nothing, and `why`, when the save cannot be made; `why` then says whether the file
    // there is left as it was.
    struct Staged {
        std::string target;
        std::string temporary;
        std::unique_ptr<OpenFile> file;
    };
    virtual std::optional<Staged> stage(const std::string& path, std::size_t size,
                                        std::size_t limit,
                                        const std::function<void(const std::string&)>& report,
                                        std::string& why) = 0;
    // Moves `temporary` over `target` at once: a crash leaves the one or the other.
    virtual bool renameOver(const std::string& temporary, const std::string& target,
                            std::string& why) = 0;
    // Makes what was renamed in the folder durable; a folder that cannot be flushed is no failure.
    virtual void flushFolder(const std::string& folder) = 0;
    virtual void remove(const std::string& path) = 0;
    // After a replacement of `target`: what a killed save left beside it may go.
    virtual void afterReplace(const std::string& target) { (void)target; }

    // A new file in the folder for a copy kept aside, under a name no one else uses; `temporary`
    // receives its path. Nothing, and `why`, when none can be made.
    virtual std::unique_ptr<OpenFile> createTemporary(std::string_view key, std::string& temporary,
                                                      std::string& why) = 0;
    // Gives the written `temporary` the name `path` if no file has it, replacing nothing.
    enum class Naming { Named, Taken, Failed };
    virtual Naming nameNew(const std::string& temporary, const std::string& path,
                           std::string& why) = 0;
};

}  // namespace lumart::shared
