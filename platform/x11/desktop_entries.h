// The names that desktop entries give X11 applications: the Name (in the user's language where
// the entry has one) of the entry whose StartupWMClass, or else whose file name, matches a
// window's WM_CLASS class, compared without regard to case. Entries are looked for in
// applications/ under $XDG_DATA_HOME and each folder of $XDG_DATA_DIRS, earlier folders first.
//
// Plain POSIX, no X11. The index is read at construction, on the constructing thread, and read
// again only when one of the folders has changed since. Reading it again happens on a thread of
// its own: a lookup is made inside the tap callback, while the keyboard may be frozen for an
// arrow, and thousands of entries take tens of milliseconds to read. Until the new index is
// ready, lookups answer from the one before. The folders are looked at no more than once a
// second, so most lookups make no file-system call at all, and an entry installed meanwhile may
// give its name a second late. Every call but the scanning thread's own work is made on the main
// thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace lumart::x11 {

class DesktopEntries {
public:
    // The folders and locale of the environment.
    DesktopEntries();
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Given folders (each holding .desktop files, possibly in subfolders), a locale such as
    // "tr_TR.UTF-8" and the clock that spaces the folder checks; for tests.
    DesktopEntries(std::vector<std::string> applicationFolders, std::string locale,
                   Clock clock = &std::chrono::steady_clock::now);
    // Waits for a scan in progress.
    ~DesktopEntries();
    DesktopEntries(const DesktopEntries&) = delete;
    DesktopEntries& operator=(const DesktopEntries&) = delete;

    // From the newest index that is ready; a changed folder starts a new scan.
    std::optional<std::string> nameFor(std::string_view wmClass);
    // Blocks until a scan in progress, if any, has ended, and takes its index (for tests).
    void waitForScan();

    struct Entry {
        std::string name;
        std::string wmClassLower;  // StartupWMClass
        std::string idLower;       // the file name less ".desktop"
    };
    struct Index {
        std::vector<Entry> entries;  // in precedence order
        std::vector<std::timespec> stamps;
    };

private:
    // Takes a finished scan's index, and starts a scan when a folder has changed.
    void refreshIfChanged();
    void scanLoop();

    const std::vector<std::string> folders_;
    const std::vector<std::string> localeKeys_;  // "Name[tr_TR]", "Name[tr]", most specific first
    std::shared_ptr<const Index> index_;         // main thread
    std::vector<std::timespec> requested_;       // the folders' stamps last seen, main thread
    const Clock clock_;
    std::chrono::steady_clock::time_point checked_;  // when the folders were last looked at

    std::mutex mutex_;
    std::condition_variable scanned_;
    std::shared_ptr<const Index> ready_;  // scanned, not taken yet
    bool scanning_ = false;
    bool rescanWanted_ = false;
    std::thread scanner_;
};

}  // namespace lumart::x11
