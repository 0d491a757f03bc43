// The shared file preferences' steps in Win32 calls (see platform/shared/disk.h). Paths are
// UTF-8 on the shared side and wide here, converted at each call: the folder's name is not ASCII.
//
// A temporary file is made new beside the file it replaces and set to its full length at once,
// so that a full disk or a quota fails the save on the main thread; the file it replaces is
// opened for deletion there too, so that a program holding it without letting it be replaced
// fails the save where the caller learns of it. The replacement is MoveFileExW with replace and
// write-through, which leaves nothing of the folder to flush after it.
//
// A file held for a moment by another program (an indexer, an antivirus scanner, a backup or
// sync client) refuses to be opened for deletion or replaced with a sharing, lock or
// access-denied error. Those steps are tried again a few times before the save fails: on the
// writer thread for up to about half a second; on the main thread (the check before the save
// is accepted) for a little over a tenth of one, since the keyboard hook's calls wait while the
// main thread sleeps and Windows removes a hook that keeps them waiting past its timeout.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <windows.h>

#include "platform/shared/disk.h"

namespace lumart::win32 {

// The errors of a file another program holds for now: ERROR_SHARING_VIOLATION,
// ERROR_LOCK_VIOLATION and ERROR_ACCESS_DENIED (which a file pending deletion, or one a
// scanner has open, also gives).
bool isPassingRefusal(DWORD error);

// The pauses between tries, in milliseconds.
inline constexpr DWORD kMainThreadRetryPauses[] = {10, 20, 40, 80};
inline constexpr DWORD kWriterRetryPauses[] = {10, 20, 40, 80, 150, 200};

// Calls `attempt` until it succeeds, fails with an error that is no passing refusal, or has been
// tried once more than there are pauses; `pause` waits between tries. Gives the last result,
// with GetLastError() the last try's.
bool tryWhileHeld(const std::function<bool()>& attempt, std::span<const DWORD> pauses,
                  const std::function<void(DWORD)>& pause);

class WindowsDisk final : public shared::Disk {
public:
    // `pause` waits the given milliseconds between the tries of a held file (Sleep, unless a
    // test gives another).
    using Pause = std::function<void(DWORD milliseconds)>;
    explicit WindowsDisk(std::string folder, Pause pause = {});

    const std::string& folder() const override { return folder_; }
    // Nothing for a key that is empty, ".", "..", not UTF-8, a reserved device name, or holds a
    // separator, a character Windows forbids in names, or a control character.
    std::optional<std::string> pathForKey(std::string_view key) const override;
    std::string join(const std::string& folder, std::string_view name) const override;
    std::string folderOf(const std::string& path) const override;
    std::string nowAsText() const override;
    Read read(const std::string& path, std::size_t limit) override;
    bool makeFolder(std::string& why) override;
    std::optional<Staged> stage(const std::string& path, std::size_t size, std::size_t limit,
                                const std::function<void(const std::string&)>& report,
                                std::string& why) override;
    bool renameOver(const std::string& temporary, const std::string& target,
                    std::string& why) override;
    void flushFolder(const std::string&) override {}
    void remove(const std::string& path) override;
    void afterReplace(const std::string& target) override;
    std::unique_ptr<shared::OpenFile> createTemporary(std::string_view key, std::string& temporary,
                                                      std::string& why) override;
    Naming nameNew(const std::string& temporary, const std::string& path,
                   std::string& why) override;

private:
    std::string folder_;
    Pause pause_;
};

}  // namespace lumart::win32
