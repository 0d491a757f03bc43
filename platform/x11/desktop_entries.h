// The names that desktop entries give X11 applications: the Name (in the user's language where
// the entry has one) of the entry whose StartupWMClass, or else whose file name, matches a
// window's WM_CLASS class, compared without regard to case. Entries are looked for in
// applications/ under $XDG_DATA_HOME and each folder of $XDG_DATA_DIRS, earlier folders first.
//
// Plain POSIX, no X11. The index is read once and read again only when one of the folders has
// changed since. The folders are looked at no more than once a second, so most lookups inside
// the tap callback make no file-system call at all, and an entry installed meanwhile may give
// its name a second late. Main thread only.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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

    std::optional<std::string> nameFor(std::string_view wmClass);

private:
    struct Entry {
        std::string name;
        std::string wmClassLower;  // StartupWMClass
        std::string idLower;       // the file name less ".desktop"
    };
    void refreshIfChanged();
    void load();
    void loadFolder(const std::string& folder, int depth);
    std::optional<Entry> readEntry(const std::string& path, std::string id) const;

    std::vector<std::string> folders_;
    std::vector<std::string> localeKeys_;  // "Name[tr_TR]", "Name[tr]", most specific first
    std::vector<Entry> entries_;           // in precedence order
    std::vector<std::timespec> stamps_;
    Clock clock_;
    std::chrono::steady_clock::time_point checked_;
    bool loaded_ = false;
};

}  // namespace lumart::x11
