#include "platform/x11/file_preferences.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumart::x11 {

namespace {

constexpr const char* kAppFolder = "lumart-yon";

// Closes the descriptor on every path out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now; false when close reports an error (a write the kernel could not finish).
    bool close() {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool fsyncRetrying(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// mkdir -p with mode 0700 for the folders it makes; true when the folder exists afterwards.
bool makeFolders(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash))) {
        return false;
    }
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

FilePreferences::FilePreferences(std::string folder) : folder_(std::move(folder)) {
    while (folder_.size() > 1 && folder_.back() == '/')
        folder_.pop_back();
}

std::optional<std::string> FilePreferences::defaultFolder() {
    // The XDG base directory rules: a relative value is invalid and is ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        return std::string(config) + "/" + kAppFolder;
    }
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return std::string(home) + "/.config/" + kAppFolder;
    }
    return std::nullopt;
}

std::optional<std::string> FilePreferences::pathForKey(std::string_view key) const {
    if (key.empty() || key == "." || key == "..") return std::nullopt;
    if (key.find('/') != std::string_view::npos) return std::nullopt;
    if (key.find('\0') != std::string_view::npos) return std::nullopt;
    return folder_ + "/" + std::string(key);
}

std::optional<std::string> FilePreferences::dataForKey(std::string_view key) {
    const auto path = pathForKey(key);
    if (!path) return std::nullopt;
    FileDescriptor file(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;

    std::string bytes;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;  // half a document is no document
        }
        if (got == 0) break;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return bytes;
}

namespace {

// How old a temporary file must be before a save takes it for one a killed save left behind;
// a younger one may belong to an agent on another display that is saving right now.
constexpr std::time_t kStaleTemporarySeconds = 60;

// A save killed before its rename leaves its temporary file; the next save of the key removes
// those old enough not to belong to a save in progress.
void removeStaleTemporaries(const std::string& folder, std::string_view key) {
    const std::string prefix = "." + std::string(key) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* item = ::readdir(dir)) {
        const std::string_view name(item->d_name);
        // mkostemp's six random characters after the prefix, nothing else.
        if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode) || now - info.st_mtime < kStaleTemporarySeconds) continue;
        ::unlinkat(::dirfd(dir), item->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

bool FilePreferences::setData(std::string_view key, std::string_view bytes) {
    const auto path = pathForKey(key);
    if (!path) return false;
    if (!makeFolders(folder_)) return false;
    removeStaleTemporaries(folder_, key);

    // The temporary file sits in the same folder, so the rename never crosses file systems.
    std::string temporary = folder_ + "/." + std::string(key) + ".XXXXXX";
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) return false;

    const bool written = writeAll(file.get(), bytes) && fsyncRetrying(file.get()) && file.close();
    if (!written || ::rename(temporary.c_str(), path->c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }

    // The rename is durable only once the folder's entry is on disk. The new document is in
    // place either way, so a folder that cannot be flushed does not make the save a failure.
    FileDescriptor folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) fsyncRetrying(folder.get());
    return true;
}

}  // namespace lumart::x11

namespace lumart::x11 {

std::optional<std::string> FilePreferences::keepUnreadable(std::string_view key,
                                                           std::string_view bytes) {
    const auto path = pathForKey(key);
    if (!path) return std::nullopt;
    auto refuse = [&](const char* what) -> std::optional<std::string> {
        std::fprintf(stderr,
                     "lumart-yon: %s cannot be read as a profile table, and a copy of it could "
                     "not be kept (%s: %s); it is left as it is\n",
                     path->c_str(), what, std::strerror(errno));
        return std::nullopt;
    };

    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (::gmtime_r(&now, &utc) == nullptr) return refuse("the time");
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);

    // Written under a temporary name and linked to its own: the copy appears whole or not at
    // all, and a name that is taken is never replaced.
    std::string temporary = folder_ + "/." + std::string(key) + ".XXXXXX";
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) return refuse("a temporary file");
    if (!writeAll(file.get(), bytes) || !fsyncRetrying(file.get()) || !file.close()) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        return refuse("writing");
    }
    std::string name;
    for (int attempt = 1;; ++attempt) {
        name = std::string(key) + ".unreadable-" + stamp;
        if (attempt > 1) name += "-" + std::to_string(attempt);
        const std::string kept = folder_ + "/" + name;
        if (::link(temporary.c_str(), kept.c_str()) == 0) break;
        int error = errno;
        // A file system without hard links: a rename onto a name seen free a moment ago.
        if (error == EPERM || error == EOPNOTSUPP) {
            if (::access(kept.c_str(), F_OK) == 0) {
                error = EEXIST;
            } else if (errno == ENOENT && ::rename(temporary.c_str(), kept.c_str()) == 0) {
                break;
            } else {
                error = errno;
            }
        }
        if (error != EEXIST || attempt == 100) {
            ::unlink(temporary.c_str());
            errno = error;
            return refuse("naming");
        }
    }
    ::unlink(temporary.c_str());
    FileDescriptor folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) fsyncRetrying(folder.get());
    std::fprintf(stderr,
                 "lumart-yon: %s could not be read as a profile table; its bytes are kept in "
                 "%s/%s before the table is stored anew\n",
                 path->c_str(), folder_.c_str(), name.c_str());
    return name;
}

}  // namespace lumart::x11
