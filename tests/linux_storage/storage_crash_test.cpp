// The stored table on Linux survives the saving process dying at any instant, and a save that
// cannot be completed (a full disk, a folder that cannot be written) leaves the old file whole.
//
// Each saving process is a fork of this one that runs the agent's own path: a ProfileStore over
// FilePreferences, a new table, save(). It tells the parent through a pipe which save it is in;
// the parent kills it with SIGKILL at a random instant and then reads the file back.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/x11/preferences.h"
#include "profiles/profile_store.h"

namespace {

using lumart::AppProfile;
using lumart::ProfileStore;
using lumart::ProfileTable;
using lumart::RelativePoint;
using lumart::x11::FilePreferences;

constexpr const char* kKey = "LumartYon.profiles.v1";

// Table number `index`: 1 to 60 profiles, so that consecutive documents differ in length (a torn
// or mixed file cannot pass for either) and some span several pages.
ProfileTable numberedTable(int index) {
    ProfileTable table;
    const int profiles = 1 + (index * 7) % 60;
    for (int entry = 0; entry < profiles; ++entry) {
        const std::string id = "org.example.reader" + std::to_string(entry);
        const double x = static_cast<double>((index + entry) % 1000) / 1000.0;
        table[id] = AppProfile{id, "Okuyucu " + std::to_string(index), RelativePoint{x, 0.5},
                               RelativePoint{1.0 - x, 0.25}};
    }
    return table;
}

std::string encoded(const ProfileTable& table) { return lumart::encodeProfileTable(table).value(); }

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class Folder {
public:
    Folder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lumart-storage-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Names in the folder besides the stored file: what a save left behind.
std::vector<std::string> strayFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const auto name = entry.path().filename().string();
        if (name != kKey) names.push_back(name);
    }
    return names;
}

// ----- killed while saving --------------------------------------------------------------------

// What the saving child tells its parent: the save it begins, and the one it finished.
struct Progress {
    std::int32_t begun = -1;
    std::int32_t finished = -1;
};

[[noreturn]] void saveForever(const std::string& folder, int first, int out) {
    FilePreferences preferences(folder);
    ProfileStore store(preferences);
    for (int index = first;; ++index) {
        store.profiles = numberedTable(index);
        const std::int32_t begin[2] = {0, index};
        if (::write(out, begin, sizeof begin) != sizeof begin) ::_exit(1);
        store.save();
        // A save is on disk once the writer thread has renamed it into place.
        preferences.flush();
        const std::int32_t end[2] = {1, index};
        if (::write(out, end, sizeof end) != sizeof end) ::_exit(1);
    }
}

Progress readProgress(int in) {
    Progress progress;
    std::int32_t record[2];
    while (::read(in, record, sizeof record) == sizeof record) {
        (record[0] == 0 ? progress.begun : progress.finished) = record[1];
    }
    return progress;
}

TEST(StorageCrash, SigkillAtRandomInstantsLeavesTheOldOrTheNewTable) {
    Folder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string stored = folder.path() + "/" + kKey;
    FilePreferences first(folder.path());
    ASSERT_TRUE(first.setData(kKey, encoded(numberedTable(0))));

    // How long one save takes here decides the spread of the kill instants.
    const auto timing = std::chrono::steady_clock::now();
    for (int index = 1; index <= 20; ++index) {
        ASSERT_TRUE(first.setData(kKey, encoded(numberedTable(index))));
        first.flush();
    }
    const auto saveMicros =
        std::max<long>(50, std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - timing)
                                   .count() /
                               20);
    int onDisk = 20;

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // From the start of the first save to three saves in, so a kill lands in any step of a save.
    std::uniform_int_distribution<long> delay(0, 3 * saveMicros);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", one save takes about " +
                 std::to_string(saveMicros) + " µs");

    // Each kill costs a fork, a writer thread and a save in the child: a millisecond or so on an
    // idle machine, tens of milliseconds under the sanitizers on two loaded cores. So the run aims
    // at kWantedKillsInASave but stops early, after a while, once it has kEnoughKillsInASave; it
    // never stops before that, however slow the machine. Every kill made is checked all the same.
    // kMaxKills bounds a run whose kills never land in a save (a saving child that never saves).
    constexpr int kWantedKillsInASave = 1000;
    constexpr int kEnoughKillsInASave = 200;
    constexpr int kMaxKills = 20 * kWantedKillsInASave;
    const auto enoughAfter = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int killsInASave = 0;
    int killsBetweenSaves = 0;
    int saves = 0;
    const auto goOn = [&] {
        if (killsInASave >= kWantedKillsInASave) return false;
        if (killsInASave + killsBetweenSaves >= kMaxKills) return false;
        return killsInASave < kEnoughKillsInASave || std::chrono::steady_clock::now() < enoughAfter;
    };
    while (goOn()) {
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        const int first = onDisk + 1;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(channel[0]);
            saveForever(folder.path(), first, channel[1]);
        }
        ::close(channel[1]);
        // The instant is drawn from the moment the child begins its first save, so that a slow
        // fork (AddressSanitizer's shadow memory) does not swallow the window.
        std::int32_t firstRecord[2] = {-1, -1};
        const bool started = ::read(channel[0], firstRecord, sizeof firstRecord) ==
                             static_cast<ssize_t>(sizeof firstRecord);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        Progress progress = readProgress(channel[0]);
        if (started && progress.begun < 0) progress.begun = firstRecord[1];
        ::close(channel[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the saving process ended on its own, status " << status;

        // Which tables the file may hold now: the last one finished (or the one on disk before
        // this child), and the one being saved when the kill came.
        const int old = progress.finished >= 0 ? progress.finished : onDisk;
        const bool inASave = progress.begun > progress.finished;
        const auto bytes = readFile(stored);
        ASSERT_TRUE(bytes) << "the stored file is gone after a kill";
        const auto table = lumart::decodeProfileTable(*bytes);
        ASSERT_TRUE(table) << "after a kill the file is no table: " << bytes->size() << " bytes";
        if (*table == numberedTable(old)) {
            onDisk = old;
        } else {
            ASSERT_TRUE(inASave && *table == numberedTable(progress.begun))
                << "after a kill the file holds a table that is neither the old one (" << old
                << ") nor the new one (" << progress.begun << ")";
            onDisk = progress.begun;
        }
        if (inASave) {
            ++killsInASave;
        } else {
            ++killsBetweenSaves;
        }
        if (progress.begun >= 0) saves += progress.begun - first + 1;
    }
    EXPECT_GE(killsInASave, kEnoughKillsInASave)
        << "only " << killsInASave << " of " << killsInASave + killsBetweenSaves
        << " kills landed in a save";
    std::printf("[ storage  ] %d kills inside a save, %d between saves, %d saves started (one "
                "takes about %ld µs); %zu temporary files left behind by killed saves\n",
                killsInASave, killsBetweenSaves, saves, saveMicros,
                strayFiles(folder.path()).size());
}

// ----- saves that cannot be completed ---------------------------------------------------------

// Runs `body` in a forked child and gives back what it returned: "" for success, "skip: ..."
// when the child could not arrange the situation, anything else is a failure's text.
std::string inChild(const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe(channel) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::close(channel[0]);
        const std::string result = body();
        const auto ignored = ::write(channel[1], result.data(), result.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[512];
    ssize_t got = 0;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0) {
        result.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return "the child died with status " + std::to_string(status);
    return result;
}

std::string errorText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool writeText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool done = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return done;
}

// Gives this forked, single-threaded child a mount namespace of its own, so that it may mount
// without touching the machine's mounts: as root directly, as anyone else inside a new user
// namespace where it is root. "" on success.
std::string enterPrivateMounts() {
    if (::geteuid() != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "skip: " + errorText("unshare");
        if (!writeText("/proc/self/setgroups", "deny") ||
            !writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            return "skip: " + errorText("user namespace mapping");
        }
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return "skip: " + errorText("unshare");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return "skip: " + errorText("making the mounts private");
    }
    return "";
}

// Fills the file system under `folder` up to the last `leave` bytes (whole pages).
std::string fillFileSystem(const std::string& folder, long leave) {
    const std::string filler = folder + "/../filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return errorText("opening the filler");
    const std::string page(4096, 'x');
    long size = 0;
    for (;;) {
        const ssize_t written = ::write(fd, page.data(), page.size());
        if (written <= 0) break;
        size += written;
    }
    const bool full = errno == ENOSPC;
    const bool trimmed = ::ftruncate(fd, std::max(0L, size - leave)) == 0;
    ::close(fd);
    if (!full) return errorText("filling the disk ended without ENOSPC");
    if (!trimmed) return errorText("trimming the filler");
    return "";
}

struct FailingSave {
    const char* name;
    // Arranges the situation in the child around `folder`, which holds the old file already.
    // Returns "" when in place, "skip: ..." when it cannot be arranged here, else an error.
    std::function<std::string(const std::string& folder)> arrange;
    // Where the folder is: a fresh tmpfs (small, for a full disk) or a temporary folder.
    bool onTinyTmpfs;
};

std::string runFailingSave(const FailingSave& scenario) {
    return inChild([&]() -> std::string {
        Folder temporary;
        std::string base = temporary.path();
        if (scenario.onTinyTmpfs) {
            if (auto entered = enterPrivateMounts(); !entered.empty()) return entered;
            if (::mount("lumart-full", base.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0) {
                return "skip: " + errorText("mounting a tmpfs");
            }
        }
        const std::string folder = base + "/lumart-yon";
        FilePreferences preferences(folder);
        const std::string oldBytes = encoded(numberedTable(3));
        // Big enough not to fit in what is left: the write itself fails half-way.
        const std::string newBytes = encoded(numberedTable(57));
        if (!preferences.setData(kKey, oldBytes)) return "the first save failed";
        preferences.flush();
        const std::string stored = folder + "/" + kKey;
        struct stat before {};
        if (::stat(stored.c_str(), &before) != 0) return errorText("stat");

        if (auto arranged = scenario.arrange(folder); !arranged.empty()) return arranged;
        const bool saved = preferences.setData(kKey, newBytes);
        preferences.flush();
        // The folder is readable again for the checks, whatever the arrangement did.
        ::chmod(folder.c_str(), 0700);

        std::string problems;
        if (saved) problems += "the save reported success; ";
        const auto bytes = readFile(stored);
        if (!bytes) {
            problems += "the old file is gone; ";
        } else if (*bytes != oldBytes) {
            problems += "the old file changed (" + std::to_string(bytes->size()) + " bytes); ";
        }
        struct stat after {};
        if (::stat(stored.c_str(), &after) == 0 && after.st_ino != before.st_ino) {
            problems += "the old file was replaced; ";
        }
        for (const auto& name : strayFiles(folder))
            problems += "left behind: " + name + "; ";
        if (scenario.onTinyTmpfs) ::umount2(base.c_str(), MNT_DETACH);
        return problems;
    });
}

void PrintTo(const FailingSave& scenario, std::ostream* out) { *out << scenario.name; }

class StorageFailure : public testing::TestWithParam<FailingSave> {};

TEST_P(StorageFailure, TheSaveFailsAndTheOldFileStaysWhole) {
    const std::string result = runFailingSave(GetParam());
    if (result.rfind("skip: ", 0) == 0) GTEST_SKIP() << result.substr(6);
    EXPECT_EQ(result, "");
}

const FailingSave kFailingSaves[] = {
    // A disk with one page left: the temporary file gets its first page and then ENOSPC.
    {"FullTmpfs", [](const std::string& folder) { return fillFileSystem(folder, 4096); }, true},
    // No room at all: not even the temporary file's first page.
    {"FullTmpfsNoRoom", [](const std::string& folder) { return fillFileSystem(folder, 0); }, true},
    // A file size limit of 4 KiB stands in for a full disk where nothing can be mounted: the
    // write stops with EFBIG after the first 4 KiB.
    {"FileSizeLimit",
     [](const std::string&) -> std::string {
         ::signal(SIGXFSZ, SIG_IGN);
         const rlimit limit{4096, 4096};
         if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return errorText("setrlimit");
         return "";
     },
     false},
    // A folder without write permission. Root (or a process with CAP_DAC_OVERRIDE) writes
    // there anyway, which is not the case under test.
    {"ReadOnlyFolder",
     [](const std::string& folder) -> std::string {
         if (::chmod(folder.c_str(), 0500) != 0) return errorText("chmod");
         const std::string probe = folder + "/probe";
         const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT, 0600);
         if (fd >= 0) {
             ::close(fd);
             ::unlink(probe.c_str());
             return "skip: this process may write to a folder without write permission (root)";
         }
         return "";
     },
     false},
    // The folder on a read-only mount (a bind mount of itself, remounted read-only): the same
    // for root too.
    {"ReadOnlyMount",
     [](const std::string& folder) -> std::string {
         if (auto entered = enterPrivateMounts(); !entered.empty()) return entered;
         if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
             return "skip: " + errorText("bind mount");
         }
         if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
             0) {
             return "skip: " + errorText("read-only remount");
         }
         return "";
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Linux, StorageFailure, testing::ValuesIn(kFailingSaves),
                         [](const testing::TestParamInfo<FailingSave>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
