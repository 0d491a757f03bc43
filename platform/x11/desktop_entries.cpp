/*
 * Builds an index of desktop entry files and answers window class lookups from it. The constructor
 * scans on the calling thread; after that, nameFor() calls refreshIfChanged(), which compares the
 * folders' modification times and starts scanLoop() on another thread when they differ. A finished
 * index travels through ready_ under mutex_, and the next lookup or waitForScan() moves it into
 * index_, which the scanning thread never touches. That thread reads folders_ and localeKeys_
 * without the lock, which works because both are const.
 */
#include "platform/x11/desktop_entries.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace lumart::x11 {

namespace {

std::string lower(std::string_view text) {
    std::string result(text);
    // The cast matters: std::tolower is undefined for negative values other than EOF, and bytes
    // above 127 are negative where char is signed.
    for (char& ch : result)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return result;
}

// Empty parts are dropped, so "/a::/b:" gives "/a" and "/b". After the last part, end is the
// list's size and start goes one past it, which ends the loop.
std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= list.size()) {
        const auto end = std::min(list.find(':', start), list.size());
        if (end > start) parts.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::vector<std::string> environmentFolders() {
    std::vector<std::string> bases;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A relative path counts as unset, here and in the list below. Without an absolute
    // XDG_DATA_HOME or HOME there is simply no per-user folder.
    if (dataHome && dataHome[0] == '/') {
        bases.emplace_back(dataHome);
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        bases.push_back(std::string(home) + "/.local/share");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    const std::string dirs = dataDirs && dataDirs[0] ? dataDirs : "/usr/local/share:/usr/share";
    for (auto& dir : split(dirs)) {
        if (!dir.empty() && dir[0] == '/') bases.push_back(std::move(dir));
    }
    std::vector<std::string> folders;
    for (const auto& base : bases)
        folders.push_back(base + "/applications");
    return folders;
}

std::string environmentLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name); value && value[0]) return value;
    }
    return "";
}

// lang_COUNTRY.ENCODING@MODIFIER gives, most specific first: lang_COUNTRY@MODIFIER,
// lang_COUNTRY, lang@MODIFIER, lang (the desktop entry rules; the encoding never takes part).
std::vector<std::string> localeKeys(const std::string& locale) {
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    std::string rest = locale;
    std::string modifier;
    // The modifier is cut off first because it stands last: cutting at the dot first would lose it
    // along with the encoding.
    if (const auto at = rest.find('@'); at != std::string::npos) {
        modifier = rest.substr(at + 1);
        rest.resize(at);
    }
    if (const auto dot = rest.find('.'); dot != std::string::npos) rest.resize(dot);
    std::string country;
    std::string language = rest;
    if (const auto underscore = rest.find('_'); underscore != std::string::npos) {
        language = rest.substr(0, underscore);
        country = rest.substr(underscore + 1);
    }
    // For "sr_RS.UTF-8@latin" the order is sr_RS@latin, sr_RS, sr@latin, sr. readEntry() uses the
    // position in this list as the rank of a translation.
    std::vector<std::string> keys;
    if (!country.empty() && !modifier.empty()) {
        keys.push_back(language + "_" + country + "@" + modifier);
    }
    if (!country.empty()) keys.push_back(language + "_" + country);
    if (!modifier.empty()) keys.push_back(language + "@" + modifier);
    keys.push_back(language);
    for (auto& key : keys)
        key = "Name[" + key + "]";
    return keys;
}

std::timespec stampOf(const std::string& folder) {
    struct stat info {};
    // A folder that cannot be examined gets a stamp of its own, so its appearing or vanishing
    // later shows as a change like any other.
    if (::stat(folder.c_str(), &info) != 0) return std::timespec{-1, 0};
    return info.st_mtim;
}

bool sameStamp(const std::timespec& a, const std::timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return "";
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The few escapes a locale string may hold.
std::string unescape(const std::string& value) {
    std::string result;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            result += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's':
                result += ' ';
                break;
            case 'n':
                result += '\n';
                break;
            case 't':
                result += '\t';
                break;
            case 'r':
                result += '\r';
                break;
            default:
                // Only the backslash is dropped, which is also how a doubled backslash becomes a
                // single one.
                result += value[i];
        }
    }
    return result;
}

std::vector<std::timespec> stampsOf(const std::vector<std::string>& folders) {
    std::vector<std::timespec> stamps;
    stamps.reserve(folders.size());
    for (const auto& folder : folders)
        stamps.push_back(stampOf(folder));
    return stamps;
}

bool sameStamps(const std::vector<std::timespec>& a, const std::vector<std::timespec>& b) {
    // Given both ends of both ranges, std::equal also finds lists of different lengths unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameStamp);
}

std::optional<DesktopEntries::Entry> readEntry(const std::vector<std::string>& localeKeys,
                                               const std::string& path, const std::string& id) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::string line;
    bool inMain = false;
    std::string name;
    std::string wmClass;
    std::size_t localeRank = localeKeys.size();  // rank of the Name we hold; size = plain Name
    std::optional<std::string> localized;
    bool hidden = false;
    bool application = false;
    while (std::getline(file, line)) {
        const std::string trimmed = trim(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        if (trimmed[0] == '[') {
            // Other groups, such as those for an entry's actions, have Name keys too; these must
            // not replace the application's own.
            inMain = trimmed == "[Desktop Entry]";
            continue;
        }
        if (!inMain) continue;
        const auto equals = trimmed.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = trim(std::string_view(trimmed).substr(0, equals));
        // Trimming comes before unescaping, so a space written as \s at either end of a value
        // survives.
        const std::string value = unescape(trim(std::string_view(trimmed).substr(equals + 1)));
        if (key == "Name") {
            name = value;
        } else if (key == "StartupWMClass") {
            wmClass = value;
        } else if (key == "Hidden") {
            hidden = value == "true";
        } else if (key == "Type") {
            application = value == "Application";
        } else if (key.rfind("Name[", 0) == 0) {
            // Only ranks better than the one held are tried, so the order of lines in the file
            // does not matter. With keys for tr_TR and tr, Name[tr] is taken at rank 1, a later
            // Name[tr_TR] replaces it at rank 0, and then no other translation can.
            for (std::size_t rank = 0; rank < localeRank; ++rank) {
                if (key == localeKeys[rank]) {
                    localized = value;
                    localeRank = rank;
                    break;
                }
            }
        }
    }
    // A hidden entry stands for a deleted one; it still hides the same id further on.
    if (!application && !hidden) return std::nullopt;
    DesktopEntries::Entry entry;
    entry.name = localized ? *localized : name;
    entry.wmClassLower = lower(wmClass);
    entry.idLower = lower(id);
    if (hidden || entry.name.empty()) entry.name.clear();
    // Without a class the entry cannot match in nameFor()'s first pass, while its id still matches
    // in the second and yields no name.
    if (hidden) entry.wmClassLower.clear();
    return entry;
}

void loadFolder(const std::vector<std::string>& localeKeys, const std::string& folder, int depth,
                std::vector<DesktopEntries::Entry>& entries) {
    // The given folder is depth 0, so four levels below it are read. stat() follows symbolic
    // links, and this limit ends a cycle of them.
    if (depth > 4) return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(name);
    }
    ::closedir(dir);
    // readdir() promises no order; sorting makes the winner among entries with the same id or
    // class the same on each scan.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const std::string path = folder + "/" + name;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            loadFolder(localeKeys, path, depth + 1, entries);
        } else if (S_ISREG(info.st_mode) && name.size() > 8 &&
                   name.compare(name.size() - 8, 8, ".desktop") == 0) {
            // Only regular files are opened: a FIFO named like an entry would wait forever.
            if (auto entry = readEntry(localeKeys, path, name.substr(0, name.size() - 8))) {
                entries.push_back(std::move(*entry));
            }
        }
    }
}

std::shared_ptr<const DesktopEntries::Index> scan(const std::vector<std::string>& folders,
                                                  const std::vector<std::string>& localeKeys) {
    auto index = std::make_shared<DesktopEntries::Index>();
    // The stamps first: a change made while the folders are read is seen by the next scan.
    index->stamps = stampsOf(folders);
    std::vector<DesktopEntries::Entry> entries;
    for (const auto& folder : folders)
        loadFolder(localeKeys, folder, 0, entries);
    // An id seen in an earlier folder hides the same id in later ones.
    std::set<std::string> seen;
    // Ids are compared in lower case: Foo.desktop in the first folder hides foo.desktop in the
    // second. The id goes into the set before the entry is moved from.
    for (auto& entry : entries) {
        if (seen.insert(entry.idLower).second) index->entries.push_back(std::move(entry));
    }
    return index;
}

}  // namespace

DesktopEntries::DesktopEntries() : DesktopEntries(environmentFolders(), environmentLocale()) {}

DesktopEntries::DesktopEntries(std::vector<std::string> applicationFolders, std::string locale,
                               Clock clock)
    : folders_(std::move(applicationFolders)),
      localeKeys_(localeKeys(locale)),
      clock_(std::move(clock)) {
    checked_ = clock_();
    // Scanning here, before any thread exists, means index_ is never null and the first lookup
    // already has an index to search.
    index_ = scan(folders_, localeKeys_);
    // These are the stamps taken before that scan read the folders, so a change made during it
    // still differs at the next check.
    requested_ = index_->stamps;
}

DesktopEntries::~DesktopEntries() {
    // The thread works on this object's members, so it must end first. A thread that has finished
    // but was not joined is still joinable, and destroying it so would call std::terminate.
    if (scanner_.joinable()) scanner_.join();
}

std::optional<std::string> DesktopEntries::nameFor(std::string_view wmClass) {
    if (wmClass.empty()) return std::nullopt;
    refreshIfChanged();
    const std::string wanted = lower(wmClass);
    // Every class is tried before any file name: for "foo", an entry in the last folder with
    // StartupWMClass=Foo wins over foo.desktop in the first.
    for (const auto& entry : index_->entries) {
        if (!entry.wmClassLower.empty() && entry.wmClassLower == wanted) return entry.name;
    }
    for (const auto& entry : index_->entries) {
        if (entry.idLower != wanted) continue;
        if (entry.name.empty()) return std::nullopt;  // hidden, or no name to give
        return entry.name;
    }
    return std::nullopt;
}

void DesktopEntries::refreshIfChanged() {
    const auto now = clock_();
    const bool look = now - checked_ >= std::chrono::seconds(1);
    std::vector<std::timespec> stamps;
    if (look) {
        checked_ = now;
        // The file-system calls are made before the lock is taken, so the scanning thread can hand
        // over its index meanwhile.
        stamps = stampsOf(folders_);
    }
    std::lock_guard lock(mutex_);
    // This comes before the early return, so a finished index is taken even by a lookup that does
    // not check the folders.
    if (ready_) index_ = std::exchange(ready_, nullptr);
    if (!look || sameStamps(stamps, requested_)) return;
    // Noted when the scan is asked for, not when it ends, so later checks do not ask again for the
    // same change.
    requested_ = std::move(stamps);
    if (scanning_) {
        // The running scan may already have read past the folder that changed, so its thread goes
        // round once more. Several changes during one scan share that one extra round.
        rescanWanted_ = true;
        return;
    }
    // The last scan has ended (it cleared scanning_ as its last act): collect its thread.
    if (scanner_.joinable()) scanner_.join();
    // Set under the lock, so the new thread cannot clear it before it is set. The join above
    // cannot deadlock on mutex_: the old thread cleared scanning_ in its last hold of the lock.
    scanning_ = true;
    scanner_ = std::thread([this] { scanLoop(); });
}

void DesktopEntries::scanLoop() {
    for (;;) {
        // Scanned without the lock, so a lookup never waits on mutex_ for files to be read.
        auto index = scan(folders_, localeKeys_);
        std::lock_guard lock(mutex_);
        // Replaces an index from an earlier round that no lookup has taken yet.
        ready_ = std::move(index);
        // The request is tested and scanning_ cleared under one hold of the lock. A change noticed
        // by refreshIfChanged() therefore either is seen here or finds scanning_ false and starts
        // a new thread; none falls between.
        if (!std::exchange(rescanWanted_, false)) {
            scanning_ = false;
            scanned_.notify_all();
            return;
        }
    }
}

void DesktopEntries::waitForScan() {
    std::unique_lock lock(mutex_);
    // Returns at once when no scan runs. The folders are not checked here, so a change that no
    // lookup has noticed yet is not waited for.
    scanned_.wait(lock, [this] { return !scanning_; });
    if (ready_) index_ = std::exchange(ready_, nullptr);
}

}  // namespace lumart::x11
