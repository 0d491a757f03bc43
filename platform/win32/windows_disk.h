// The shared file preferences' steps in Win32 calls (see platform/shared/disk.h). Paths are
// UTF-8 on the shared side and wide here, converted at each call: the folder's name is not ASCII.
//
// A temporary file is made new beside the file it replaces and set to its full length at once,
// so that a full disk or a quota fails the save on the main thread; the file it replaces is
// opened for deletion there too, so that a program holding it without letting it be replaced
// fails the save where the caller learns of it. The replacement is MoveFileExW with replace and
// write-through, which leaves nothing of the folder to flush after it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shared/disk.h"

namespace lumart::win32 {

class WindowsDisk final : public shared::Disk {
public:
    explicit WindowsDisk(std::string folder);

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
};

}  // namespace lumart::win32
