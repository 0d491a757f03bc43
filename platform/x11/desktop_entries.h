// The names that desktop entries give X11 applications: the Name (in the user's language where
// the entry has one) of the entry whose StartupWMClass, or else whose file name, matches a
// window's WM_CLASS class, compared without regard to case. Entries are looked for in
// applications/ under $XDG_DATA_HOME and each folder of $XDG_DATA_DIRS, earlier folders first.
//
// Plain POSIX, no X11. The index is read at construction, on the constructing thread, and read
// again only when one of the folders has changed since. Reading it again happens on a thread of
// its own: a lookup is made inside the tap callback, while the keyboard may be frozen for an
// arrow, and thousands of entries take tens of milliseconds to read. Until the new index is
// ready, lookups answer from the one before. A lookup costs a few stat calls. Every call but the
// scanning thread's own work is made on the main thread.
#pragma once

#include <condition_variable>
#include <ctime>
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
    // Given folders (each holding .desktop files, possibly in subfolders) and a locale such as
    // "tr_TR.UTF-8"; for tests.
    DesktopEntries(std::vector<std::string> applicationFolders, std::string locale);
    // Waits for a scan in progress.
    ~DesktopEntries();
    DesktopEntries(const DesktopEntries&) = delete;
    DesktopEntries& operator=(const DesktopEntries&) = delete;

    // From the newest index that is ready; a changed folder starts a new scan.
    std::optional<std::string> nameFor(std::string_view wmClass);
    // Blocks until the index reflects the folders as they are now (for tests).
    void waitUntilCurrent();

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

    std::mutex mutex_;
    std::condition_variable scanned_;
    std::shared_ptr<const Index> ready_;  // scanned, not taken yet
    bool scanning_ = false;
    bool rescanWanted_ = false;
    std::thread scanner_;
};

}  // namespace lumart::x11
