#include "platform/x11/file_preferences.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumart::x11 {

namespace {

constexpr const char* kAppFolder = "lumart-yon";
// Links followed from a key's file to the file a save replaces, as the kernel's own limit.
constexpr int kMaxLinks = 40;

// Closes the descriptor on every path out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~FileDescriptor() { close(); }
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

std::string errorText(int code = errno) { return std::strerror(code); }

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

std::string folderOf(const std::string& path) {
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

std::string sizeText(std::size_t bytes) { return std::to_string(bytes) + " bytes"; }

std::string limitText() { return std::to_string(FilePreferences::kMaxDocumentBytes >> 20) + " MB"; }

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
        path = target[0] == '/' ? target : folderOf(path) + "/" + target;
    }
    errno = ELOOP;
    return std::nullopt;
}

// How old a temporary file must be before a save takes it for one a killed save left behind;
// a younger one may belong to an agent on another display that is saving right now.
constexpr std::time_t kStaleTemporarySeconds = 60;

// A save killed before its rename leaves its temporary file; the next save of the file removes
// those old enough not to belong to a save in progress.
void removeStaleTemporaries(const std::string& folder, const std::string& fileName) {
    const std::string prefix = "." + fileName + ".";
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

// The name a kept copy of `file` takes beside it: "<name>.unreadable-<UTC date and time>", with
// "-2", "-3"... when that is taken.
std::string keptName(const std::string& name, const char* stamp, int attempt) {
    std::string kept = name + ".unreadable-" + stamp;
    if (attempt > 1) kept += "-" + std::to_string(attempt);
    return kept;
}

bool utcStamp(char (&stamp)[32]) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (::gmtime_r(&now, &utc) == nullptr) return false;
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    return true;
}

// Gives `file` a second name beside it (see keptName), replacing nothing; the path of that name,
// or nothing (errno says why).
std::optional<std::string> linkAside(const std::string& file) {
    char stamp[32] = "";
    if (!utcStamp(stamp)) return std::nullopt;
    const std::string folder = folderOf(file);
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string kept = folder + "/" + keptName(nameOf(file), stamp, attempt);
        if (::link(file.c_str(), kept.c_str()) == 0) return kept;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// The saves accepted and not yet on disk, and the thread that finishes them, oldest first.
struct FilePreferences::Writer {
    struct Job {
        std::string key;
        std::uint64_t sequence = 0;
        std::string target;     // the file replaced
        std::string temporary;  // beside it, holding room for every byte
        FileDescriptor file;
        std::shared_ptr<const std::string> bytes;
        // A file already written and in place under `target` (a kept copy), to be flushed only:
        // it reaches the disk before any save accepted after it replaces anything.
        bool flushOnly = false;
    };

    explicit Writer(const FilePreferences& owner) : owner(owner) {}
    ~Writer() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable()) thread.join();
    }

    void accept(Job job) {
        {
            std::lock_guard lock(mutex);
            job.sequence = ++accepted;
            if (!job.flushOnly) pending[job.key] = {job.sequence, job.bytes};
            jobs.push_back(std::move(job));
            if (!thread.joinable()) thread = std::thread([this] { run(); });
        }
        wake.notify_all();
    }

    std::shared_ptr<const std::string> pendingBytes(std::string_view key) {
        std::lock_guard lock(mutex);
        const auto found = pending.find(std::string(key));
        return found == pending.end() ? nullptr : found->second.bytes;
    }

    void flush() {
        std::unique_lock lock(mutex);
        const std::uint64_t wanted = accepted;
        done.wait(lock, [&] { return finished >= wanted; });
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || !jobs.empty(); });
            if (jobs.empty()) return;  // stopping, with nothing left to write
            Job job = std::move(jobs.front());
            jobs.pop_front();
            // A later save of the same file makes this one moot: only the newest is written.
            bool superseded = false;
            for (const auto& later : jobs)
                superseded = superseded || later.target == job.target;
            lock.unlock();
            if (job.flushOnly) {
                flush(job);
            } else if (superseded) {
                job.file.close();
                ::unlink(job.temporary.c_str());
            } else {
                write(job);
            }
            lock.lock();
            finished = job.sequence;
            const auto entry = job.flushOnly ? pending.end() : pending.find(job.key);
            if (entry != pending.end() && entry->second.sequence == job.sequence) {
                pending.erase(entry);
            }
            done.notify_all();
        }
    }

    void flush(Job& job) {
        if (!fsyncRetrying(job.file.get()) || !job.file.close()) {
            owner.report("could not flush the copy kept in " + job.target +
                         " to disk: " + errorText());
            return;
        }
        FileDescriptor entry(
            ::open(folderOf(job.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (entry.get() >= 0) fsyncRetrying(entry.get());
    }

    void write(Job& job) {
        const bool written = writeAll(job.file.get(), *job.bytes) &&
                             fsyncRetrying(job.file.get()) && job.file.close();
        const int writeError = errno;
        if (!written || ::rename(job.temporary.c_str(), job.target.c_str()) != 0) {
            const int error = written ? errno : writeError;
            ::unlink(job.temporary.c_str());
            owner.report("could not save the learned positions to " + job.target + ": " +
                         errorText(error) + "; the file there is left as it was");
            return;
        }
        // The rename is durable only once the folder's entry is on disk. The new document is in
        // place either way, so a folder that cannot be flushed does not make the save a failure.
        const std::string folder = folderOf(job.target);
        FileDescriptor entry(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (entry.get() >= 0) fsyncRetrying(entry.get());
        removeStaleTemporaries(folder, nameOf(job.target));
    }

    struct Pending {
        std::uint64_t sequence = 0;
        std::shared_ptr<const std::string> bytes;
    };

    const FilePreferences& owner;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::deque<Job> jobs;
    std::map<std::string, Pending, std::less<>> pending;
    std::uint64_t accepted = 0;
    std::uint64_t finished = 0;
    bool stopping = false;
    std::thread thread;  // started with the first save
};

FilePreferences::FilePreferences(std::string folder, Reporter report)
    : folder_(std::move(folder)),
      report_(std::move(report)),
      writer_(std::make_unique<Writer>(*this)) {
    while (folder_.size() > 1 && folder_.back() == '/')
        folder_.pop_back();
}

FilePreferences::~FilePreferences() = default;

void FilePreferences::report(const std::string& line) const {
    if (report_) {
        report_(line);
    } else {
        std::fprintf(stderr, "lumart-yon: %s\n", line.c_str());
    }
}

void FilePreferences::flush() { writer_->flush(); }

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
    if (auto bytes = writer_->pendingBytes(key)) return *bytes;

    const auto unreadable = [&](const std::string& why) -> std::optional<std::string> {
        report("cannot read the learned positions in " + *path + ": " + why +
               "; it is left as it is");
        return std::nullopt;
    };
    // What is not a regular file is not opened at all: opening a FIFO waits for a writer, and
    // opening a device may act on it. The type is checked again on the open file, which may have
    // been replaced in between; O_NONBLOCK keeps that open from waiting too.
    struct stat info {};
    if (::stat(path->c_str(), &info) != 0) {
        if (errno == ENOENT) return std::nullopt;  // nothing stored yet
        return unreadable(errorText());
    }
    if (!S_ISREG(info.st_mode)) return unreadable(std::string("it is ") + kindOf(info.st_mode));
    FileDescriptor file(::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        return unreadable(errorText());
    }
    if (::fstat(file.get(), &info) != 0) return unreadable(errorText());
    if (!S_ISREG(info.st_mode)) return unreadable(std::string("it is ") + kindOf(info.st_mode));
    const auto tooLarge = [&](std::size_t size) {
        return unreadable("it holds " + sizeText(size) + ", more than the " + limitText() +
                          " a table may take");
    };
    if (static_cast<std::uint64_t>(info.st_size) > kMaxDocumentBytes) {
        return tooLarge(static_cast<std::size_t>(info.st_size));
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
        if (bytes.size() > kMaxDocumentBytes) return tooLarge(bytes.size());
    }
    return bytes;
}

bool FilePreferences::setData(std::string_view key, std::string_view bytes) {
    const auto path = pathForKey(key);
    const auto fail = [&](const std::string& why) {
        report("cannot save the learned positions" + (path ? " to " + *path : std::string()) +
               ": " + why);
        return false;
    };
    if (!path) return fail("the key names no file");
    if (bytes.size() > kMaxDocumentBytes) {
        return fail("the table would take " + sizeText(bytes.size()) + ", more than the " +
                    limitText() + " that can be read back");
    }
    if (!makeFolders(folder_))
        return fail("cannot make the folder " + folder_ + ": " + errorText());

    const auto target = linkTarget(*path);
    if (!target) return fail("cannot follow its link: " + errorText());
    mode_t mode = 0600;
    struct stat info {};
    if (::lstat(target->c_str(), &info) == 0) {
        // Only a file is replaced: a FIFO, a device or a folder there is the user's.
        if (!S_ISREG(info.st_mode)) {
            return fail(*target + " is " + kindOf(info.st_mode) + "; it is left as it is");
        }
        mode = info.st_mode & 07777;
        // A file too large to be read was never read, so the core could not keep a copy of it
        // as it keeps what it reads and cannot understand: it is kept here, by a second name
        // for the same file, before the save replaces the first.
        if (static_cast<std::uint64_t>(info.st_size) > kMaxDocumentBytes) {
            const auto kept = linkAside(*target);
            if (!kept) return fail("a copy of the file there cannot be kept: " + errorText());
            report("the learned positions in " + *target + " were not read (" +
                   sizeText(static_cast<std::size_t>(info.st_size)) +
                   "); they are kept as they "
                   "were in " +
                   *kept + ", and the file is written anew");
        }
    } else if (errno != ENOENT) {
        return fail(errorText());
    }

    // The temporary file sits beside the file it replaces, so the rename never crosses file
    // systems and a link to the file stays a link.
    const std::string folder = folderOf(*target);
    Writer::Job job;
    job.key = std::string(key);
    job.target = *target;
    job.temporary = folder + "/." + nameOf(*target) + ".XXXXXX";
    job.file = FileDescriptor(::mkostemp(job.temporary.data(), O_CLOEXEC));
    if (job.file.get() < 0) return fail("cannot make a file in " + folder + ": " + errorText());
    const auto abandon = [&](int error) {
        job.file.close();
        ::unlink(job.temporary.c_str());
        return fail(errorText(error) + "; the file there is left as it was");
    };
    if (mode != 0600 && ::fchmod(job.file.get(), mode) != 0) return abandon(errno);
    // Room for every byte is taken now, so that a full disk, a quota or a file-size limit fails
    // this save here, where the caller learns of it, rather than on the writer thread.
    if (!bytes.empty()) {
        const int error = ::posix_fallocate(job.file.get(), 0, static_cast<off_t>(bytes.size()));
        if (error != 0) return abandon(error);
    }
    job.bytes = std::make_shared<const std::string>(bytes);
    writer_->accept(std::move(job));
    return true;
}

std::optional<std::string> FilePreferences::keepUnreadable(std::string_view key,
                                                           std::string_view bytes) {
    const auto path = pathForKey(key);
    if (!path) return std::nullopt;
    auto refuse = [&](const std::string& what) -> std::optional<std::string> {
        report("the learned positions in " + *path + " cannot be read, and a copy of them " +
               "cannot be kept (" + what + ": " + errorText() + "); the file is left as it is");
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
    if (file.get() < 0) return refuse("making a file in " + folder_);
    // Flushed by the writer thread, ahead of the save that follows (see Writer::Job).
    if (!writeAll(file.get(), bytes)) {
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
    Writer::Job job;
    job.target = folder_ + "/" + name;
    job.file = std::move(file);
    job.flushOnly = true;
    writer_->accept(std::move(job));
    report("the learned positions in " + *path + " cannot be read; they are kept as they were in " +
           folder_ + "/" + name + ", and the file is written anew");
    return name;
}

}  // namespace lumart::x11
