// The names that desktop entries give X11 applications: the Name (in the user's language where
// the entry has one) of the entry whose StartupWMClass, or else whose file name, matches a
// window's WM_CLASS class, compared without regard to case. Entries are looked for in
// applications/ under $XDG_DATA_HOME and each folder of $XDG_DATA_DIRS, earlier folders first.
//
// Plain POSIX, no X11. The index is read once and read again only when one of the folders has
// changed since, so a lookup inside the tap callback costs a few stat calls. Main thread only.
#pragma once

#include <ctime>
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
    // Given folders (each holding .desktop files, possibly in subfolders) and a locale such as
    // "tr_TR.UTF-8"; for tests.
    DesktopEntries(std::vector<std::string> applicationFolders, std::string locale);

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
    bool loaded_ = false;
};

}  // namespace lumart::x11
