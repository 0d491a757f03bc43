#include "platform/x11/posix_disk.h"

#include <cerrno>
#include <cstdint>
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

// Links followed from a key's file to the file a save replaces, as the kernel's own limit.
constexpr int kMaxLinks = 40;
// How old a temporary file must be before a save takes it for one a killed save left behind;
// a younger one may belong to an agent on another display that is saving right now.
constexpr std::time_t kStaleTemporarySeconds = 60;

std::string errorText(int code = errno) { return std::strerror(code); }

bool fsyncRetrying(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

class PosixFile final : public shared::OpenFile {
public:
    explicit PosixFile(int fd) : fd_(fd) {}
    ~PosixFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;
    int get() const { return fd_; }

    bool write(std::string_view bytes, std::string& why) override {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                why = errorText();
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }
    bool flush(std::string& why) override {
        if (fsyncRetrying(fd_)) return true;
        why = errorText();
        return false;
    }
    bool close(std::string& why) override {
        const int fd = std::exchange(fd_, -1);
        if (fd < 0 || ::close(fd) == 0) return true;
        why = errorText();
        return false;
    }

private:
    int fd_;
};

// mkdir -p with mode 0700 for the folders it makes; true when the folder exists afterwards,
// else errno says why.
bool makeFolders(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash))) {
        return false;
    }
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string folderPart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a file that is not a regular one is, for a message.
const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::string sizeText(std::uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

// The file a save of `path` replaces: `path` itself, or where its chain of symbolic links ends
// (which need not exist yet). Nothing when the chain is too long or a link cannot be read; errno
// says why.
std::optional<std::string> linkTarget(std::string path) {
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT) return path;
            return std::nullopt;
        }
        if (!S_ISLNK(info.st_mode)) return path;
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1,
                           '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) return std::nullopt;
        target.resize(static_cast<std::size_t>(length));
        if (target.empty()) {
            errno = ENOENT;
            return std::nullopt;
        }
        path = target[0] == '/' ? target : folderPart(path) + "/" + target;
    }
    errno = ELOOP;
    return std::nullopt;
}

// Gives `file` a second name beside it, "<name>.unreadable-<stamp>" (with "-2", "-3"... when
// that is taken), replacing nothing; the path of that name, or nothing (errno says why).
std::optional<std::string> linkAside(const std::string& file, const std::string& stamp) {
    if (stamp.empty()) return std::nullopt;
    const std::string folder = folderPart(file);
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::string kept = folder + "/" + nameOf(file) + ".unreadable-" + stamp;
        if (attempt > 1) kept += "-" + std::to_string(attempt);
        if (::link(file.c_str(), kept.c_str()) == 0) return kept;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

PosixDisk::PosixDisk(std::string folder) : folder_(std::move(folder)) {
    while (folder_.size() > 1 && folder_.back() == '/')
        folder_.pop_back();
}

std::optional<std::string> PosixDisk::pathForKey(std::string_view key) const {
    if (key.empty() || key == "." || key == "..") return std::nullopt;
    if (key.find('/') != std::string_view::npos) return std::nullopt;
    if (key.find('\0') != std::string_view::npos) return std::nullopt;
    return folder_ + "/" + std::string(key);
}

std::string PosixDisk::join(const std::string& folder, std::string_view name) const {
    return folder + "/" + std::string(name);
}

std::string PosixDisk::folderOf(const std::string& path) const { return folderPart(path); }

std::string PosixDisk::nowAsText() const {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (::gmtime_r(&now, &utc) == nullptr) return {};
    char stamp[32] = "";
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    return stamp;
}

PosixDisk::Read PosixDisk::read(const std::string& path, std::size_t limit) {
    Read result;
    const auto unreadable = [&](std::string why) {
        result.outcome = Read::Outcome::Unreadable;
        result.why = std::move(why);
        return result;
    };
    const auto tooLarge = [&](std::uint64_t size) {
        result.outcome = Read::Outcome::TooLarge;
        result.size = size;
        return result;
    };
    // What is not a regular file is not opened at all: opening a FIFO waits for a writer, and
    // opening a device may act on it. The type is checked again on the open file, which may have
    // been replaced in between; O_NONBLOCK keeps that open from waiting too.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return result;
        return unreadable(errorText());
    }
    if (!S_ISREG(info.st_mode)) return unreadable(std::string("it is ") + kindOf(info.st_mode));
    PosixFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) return result;
        return unreadable(errorText());
    }
    if (::fstat(file.get(), &info) != 0) return unreadable(errorText());
    if (!S_ISREG(info.st_mode)) return unreadable(std::string("it is ") + kindOf(info.st_mode));
    if (static_cast<std::uint64_t>(info.st_size) > limit) {
        return tooLarge(static_cast<std::uint64_t>(info.st_size));
    }

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return unreadable(errorText());  // half a document is no document
        }
        if (got == 0) break;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
        // The file may grow while it is read.
        if (bytes.size() > limit) return tooLarge(bytes.size());
    }
    result.outcome = Read::Outcome::Bytes;
    result.bytes = std::move(bytes);
    return result;
}

bool PosixDisk::makeFolder(std::string& why) {
    if (makeFolders(folder_)) return true;
    why = errorText();
    return false;
}

std::optional<PosixDisk::Staged> PosixDisk::stage(
    const std::string& path, std::size_t size, std::size_t limit,
    const std::function<void(const std::string&)>& report, std::string& why) {
    const auto target = linkTarget(path);
    if (!target) {
        why = "cannot follow its link: " + errorText();
        return std::nullopt;
    }
    mode_t mode = 0600;
    struct stat info {};
    if (::lstat(target->c_str(), &info) == 0) {
        // Only a file is replaced: a FIFO, a device or a folder there is the user's.
        if (!S_ISREG(info.st_mode)) {
            why = *target + " is " + kindOf(info.st_mode) + "; it is left as it is";
            return std::nullopt;
        }
        mode = info.st_mode & 07777;
        // A file too large to be read was never read, so the core could not keep a copy of it
        // as it keeps what it reads and cannot understand: it is kept here, by a second name
        // for the same file, before the save replaces the first.
        if (static_cast<std::uint64_t>(info.st_size) > limit) {
            const auto kept = linkAside(*target, nowAsText());
            if (!kept) {
                why = "a copy of the file there cannot be kept: " + errorText();
                return std::nullopt;
            }
            report("the learned positions in " + *target + " were not read (" +
                   sizeText(static_cast<std::uint64_t>(info.st_size)) +
                   "); they are kept as they were in " + *kept + ", and the file is written anew");
        }
    } else if (errno != ENOENT) {
        why = errorText();
        return std::nullopt;
    }

    // The temporary file sits beside the file it replaces, so the rename never crosses file
    // systems and a link to the file stays a link.
    const std::string folder = folderPart(*target);
    Staged staged;
    staged.target = *target;
    staged.temporary = folder + "/." + nameOf(*target) + ".XXXXXX";
    auto file = std::make_unique<PosixFile>(::mkostemp(staged.temporary.data(), O_CLOEXEC));
    if (file->get() < 0) {
        why = "cannot make a file in " + folder + ": " + errorText();
        return std::nullopt;
    }
    const auto abandon = [&](int error) -> std::optional<Staged> {
        file.reset();
        ::unlink(staged.temporary.c_str());
        why = errorText(error) + "; the file there is left as it was";
        return std::nullopt;
    };
    if (mode != 0600 && ::fchmod(file->get(), mode) != 0) return abandon(errno);
    // Room for every byte is taken now, so that a full disk, a quota or a file-size limit fails
    // this save here, where the caller learns of it, rather than on the writer thread.
    if (size > 0) {
        const int error = ::posix_fallocate(file->get(), 0, static_cast<off_t>(size));
        if (error != 0) return abandon(error);
    }
    staged.file = std::move(file);
    return staged;
}

bool PosixDisk::renameOver(const std::string& temporary, const std::string& target,
                           std::string& why) {
    if (::rename(temporary.c_str(), target.c_str()) == 0) return true;
    why = errorText();
    return false;
}

void PosixDisk::flushFolder(const std::string& folder) {
    const int entry = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (entry < 0) return;
    fsyncRetrying(entry);
    ::close(entry);
}

void PosixDisk::remove(const std::string& path) { ::unlink(path.c_str()); }

// A save killed before its rename leaves its temporary file; the next save of the file removes
// those old enough not to belong to a save in progress.
void PosixDisk::afterReplace(const std::string& target) {
    const std::string prefix = "." + nameOf(target) + ".";
    DIR* dir = ::opendir(folderPart(target).c_str());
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

std::unique_ptr<shared::OpenFile> PosixDisk::createTemporary(std::string_view key,
                                                             std::string& temporary,
                                                             std::string& why) {
    temporary = folder_ + "/." + std::string(key) + ".XXXXXX";
    auto file = std::make_unique<PosixFile>(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file->get() >= 0) return file;
    why = errorText();
    return nullptr;
}

PosixDisk::Naming PosixDisk::nameNew(const std::string& temporary, const std::string& path,
                                     std::string& why) {
    if (::link(temporary.c_str(), path.c_str()) == 0) return Naming::Named;
    int error = errno;
    // A file system without hard links: a rename onto a name seen free a moment ago.
    if (error == EPERM || error == EOPNOTSUPP) {
        if (::access(path.c_str(), F_OK) == 0) {
            error = EEXIST;
        } else if (errno == ENOENT && ::rename(temporary.c_str(), path.c_str()) == 0) {
            return Naming::Named;
        } else {
            error = errno;
        }
    }
    if (error == EEXIST) return Naming::Taken;
    why = errorText(error);
    return Naming::Failed;
}

}  // namespace lumart::x11
