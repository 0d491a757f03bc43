#include "platform/shared/file_preferences.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace lumart::shared {

namespace {

std::string sizeText(std::uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

std::string limitText() { return std::to_string(FilePreferences::kMaxDocumentBytes >> 20) + " MB"; }

}  // namespace

// The saves accepted and not yet on disk, and the thread that finishes them, oldest first.
struct FilePreferences::Writer {
    struct Job {
        std::string key;
        std::uint64_t sequence = 0;
        std::string target;     // the file replaced
        std::string temporary;  // beside it, holding room for every byte
        std::unique_ptr<OpenFile> file;
        std::shared_ptr<const std::string> bytes;
        // A file already written and in place under `target` (a kept copy), to be flushed only:
        // it reaches the disk before any save accepted after it replaces anything.
        bool flushOnly = false;
    };

    explicit Writer(const FilePreferences& owner) : owner(owner), disk(*owner.disk_) {}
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
        const auto found = pending.find(key);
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
                flushKept(job);
            } else if (superseded) {
                std::string why;
                job.file->close(why);
                disk.remove(job.temporary);
            } else {
                write(job);
            }
            job.file.reset();
            lock.lock();
            finished = job.sequence;
            const auto entry = job.flushOnly ? pending.end() : pending.find(job.key);
            if (entry != pending.end() && entry->second.sequence == job.sequence) {
                pending.erase(entry);
            }
            done.notify_all();
        }
    }

    void flushKept(Job& job) {
        std::string why;
        if (!job.file->flush(why) || !job.file->close(why)) {
            owner.report("could not flush the copy kept in " + job.target + " to disk: " + why);
            return;
        }
        disk.flushFolder(disk.folderOf(job.target));
    }

    void write(Job& job) {
        std::string why;
        const bool written =
            job.file->write(*job.bytes, why) && job.file->flush(why) && job.file->close(why);
        if (!written || !disk.renameOver(job.temporary, job.target, why)) {
            if (!written) {
                std::string ignored;
                job.file->close(ignored);
            }
            disk.remove(job.temporary);
            owner.report("could not save the learned positions to " + job.target + ": " + why +
                         "; the file there is left as it was");
            return;
        }
        // The rename is durable only once the folder's entry is on disk. The new document is in
        // place either way, so a folder that cannot be flushed does not make the save a failure.
        disk.flushFolder(disk.folderOf(job.target));
        disk.afterReplace(job.target);
    }

    struct Pending {
        std::uint64_t sequence = 0;
        std::shared_ptr<const std::string> bytes;
    };

    const FilePreferences& owner;
    Disk& disk;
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

FilePreferences::FilePreferences(std::unique_ptr<Disk> disk, Reporter report)
    : disk_(std::move(disk)),
      report_(std::move(report)),
      writer_(std::make_unique<Writer>(*this)) {}

FilePreferences::~FilePreferences() = default;

void FilePreferences::report(const std::string& line) const {
    if (report_) {
        report_(line);
    } else {
        std::fprintf(stderr, "lumart-yon: %s\n", line.c_str());
    }
}

void FilePreferences::flush() { writer_->flush(); }

std::optional<std::string> FilePreferences::dataForKey(std::string_view key) {
    const auto path = disk_->pathForKey(key);
    if (!path) return std::nullopt;
    if (auto bytes = writer_->pendingBytes(key)) return *bytes;

    auto read = disk_->read(*path, kMaxDocumentBytes);
    using Outcome = Disk::Read::Outcome;
    if (read.outcome == Outcome::Bytes) return std::move(read.bytes);
    if (read.outcome == Outcome::Missing) return std::nullopt;  // nothing stored yet
    const std::string why = read.outcome == Outcome::TooLarge
                                ? "it holds " + sizeText(read.size) + ", more than the " +
                                      limitText() + " a table may take"
                                : read.why;
    report("cannot read the learned positions in " + *path + ": " + why + "; it is left as it is");
    return std::nullopt;
}

bool FilePreferences::setData(std::string_view key, std::string_view bytes) {
    const auto path = disk_->pathForKey(key);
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
    std::string why;
    if (!disk_->makeFolder(why)) {
        return fail("cannot make the folder " + disk_->folder() + ": " + why);
    }
    auto staged = disk_->stage(
        *path, bytes.size(), kMaxDocumentBytes, [this](const std::string& line) { report(line); },
        why);
    if (!staged) return fail(why);

    Writer::Job job;
    job.key = std::string(key);
    job.target = std::move(staged->target);
    job.temporary = std::move(staged->temporary);
    job.file = std::move(staged->file);
    job.bytes = std::make_shared<const std::string>(bytes);
    writer_->accept(std::move(job));
    return true;
}

std::optional<std::string> FilePreferences::keepUnreadable(std::string_view key,
                                                           std::string_view bytes) {
    const auto path = disk_->pathForKey(key);
    if (!path) return std::nullopt;
    auto refuse = [&](const std::string& what,
                      const std::string& why) -> std::optional<std::string> {
        report("the learned positions in " + *path + " cannot be read, and a copy of them " +
               "cannot be kept (" + what + ": " + why + "); the file is left as it is");
        return std::nullopt;
    };

    const std::string stamp = disk_->nowAsText();
    if (stamp.empty()) return refuse("the time", "the clock cannot be read");

    // Written under a temporary name and given its own after: the copy appears whole or not at
    // all, and a name that is taken is never replaced.
    std::string temporary;
    std::string why;
    auto file = disk_->createTemporary(key, temporary, why);
    if (!file) return refuse("making a file in " + disk_->folder(), why);
    // Flushed by the writer thread, ahead of the save that follows (see Writer::Job).
    if (!file->write(bytes, why)) {
        std::string ignored;
        file->close(ignored);
        disk_->remove(temporary);
        return refuse("writing", why);
    }
    std::string name;
    for (int attempt = 1;; ++attempt) {
        name = std::string(key) + ".unreadable-" + stamp;
        if (attempt > 1) name += "-" + std::to_string(attempt);
        const auto naming = disk_->nameNew(temporary, disk_->join(disk_->folder(), name), why);
        if (naming == Disk::Naming::Named) break;
        if (naming == Disk::Naming::Failed || attempt == 100) {
            if (naming == Disk::Naming::Taken) why = "every name is taken";
            std::string ignored;
            file->close(ignored);
            disk_->remove(temporary);
            return refuse("naming", why);
        }
    }
    disk_->remove(temporary);  // a second name of the copy, where the copy was linked
    const std::string kept = disk_->join(disk_->folder(), name);
    Writer::Job job;
    job.target = kept;
    job.file = std::move(file);
    job.flushOnly = true;
    writer_->accept(std::move(job));
    report("the learned positions in " + *path + " cannot be read; they are kept as they were in " +
           kept + ", and the file is written anew");
    return name;
}

}  // namespace lumart::shared
