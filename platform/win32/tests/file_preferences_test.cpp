// The preferences file under a folder with a non-ASCII name: what is read back, what a
// replacement leaves on disk, and that a failed save leaves the previous document whole.
#include "platform/win32/file_preferences.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "platform/shared/file_preferences.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_disk.h"

namespace lumart::win32 {
namespace {

constexpr const char* kKey = "LumartYon.profiles.v1";

class Win32FilePreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        root_ = std::wstring(base) + L"lumart-prefs-" + std::to_wstring(GetCurrentProcessId()) +
                L"-" + std::to_wstring(GetTickCount64());
        folder_ = root_ + L"\\Lumart Y\u00f6n";
    }
    void TearDown() override { removeTree(root_); }

    static void removeTree(const std::wstring& path) {
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..") continue;
                const std::wstring child = path + L"\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    removeTree(child);
                } else {
                    DeleteFileW(child.c_str());
                }
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(path.c_str());
    }

    std::vector<std::wstring> filesInFolder() const {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW((folder_ + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") names.push_back(name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return names;
    }

    std::string fileBytes(const std::wstring& name) const {
        HANDLE file = CreateFileW((folder_ + L"\\" + name).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        std::string bytes;
        if (file == INVALID_HANDLE_VALUE) return bytes;
        char buffer[65536];
        DWORD got = 0;
        while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
            bytes.append(buffer, got);
        CloseHandle(file);
        return bytes;
    }
    std::uint64_t fileSize(const std::wstring& name) const {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW((folder_ + L"\\" + name).c_str(), GetFileExInfoStandard, &data)) {
            return 0;
        }
        return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    }
    void writeFile(const std::wstring& name, const std::string& bytes) const {
        CreateDirectoryW(root_.c_str(), nullptr);
        CreateDirectoryW(folder_.c_str(), nullptr);
        HANDLE file = CreateFileW((folder_ + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(
            WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        ASSERT_EQ(written, bytes.size());
        CloseHandle(file);
    }

    // Keeps the lines the preferences report, from whichever thread.
    shared::FilePreferences::Reporter reporter() {
        return [this](const std::string& line) {
            std::lock_guard lock(linesMutex_);
            lines_.push_back(line);
        };
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(linesMutex_);
        return lines_;
    }

    std::wstring root_;
    std::wstring folder_;
    std::mutex linesMutex_;
    std::vector<std::string> lines_;
};

// A disk whose flushes wait while it is held, as a busy disk's do: the real Win32 steps, each
// file's flush kept waiting until release().
class HeldDisk final : public shared::Disk {
public:
    explicit HeldDisk(const std::wstring& folder) : real_(toUtf8(folder)) {}

    void hold() {
        std::lock_guard lock(gate_->mutex);
        gate_->held = true;
    }
    void release() {
        {
            std::lock_guard lock(gate_->mutex);
            gate_->held = false;
        }
        gate_->released.notify_all();
    }

    const std::string& folder() const override { return real_.folder(); }
    std::optional<std::string> pathForKey(std::string_view key) const override {
        return real_.pathForKey(key);
    }
    std::string join(const std::string& folder, std::string_view name) const override {
        return real_.join(folder, name);
    }
    std::string folderOf(const std::string& path) const override { return real_.folderOf(path); }
    std::string nowAsText() const override { return real_.nowAsText(); }
    Read read(const std::string& path, std::size_t limit) override {
        return real_.read(path, limit);
    }
    bool makeFolder(std::string& why) override { return real_.makeFolder(why); }
    std::optional<Staged> stage(const std::string& path, std::size_t size, std::size_t limit,
                                const std::function<void(const std::string&)>& report,
                                std::string& why) override {
        auto staged = real_.stage(path, size, limit, report, why);
        if (staged) staged->file = std::make_unique<HeldFile>(std::move(staged->file), gate_);
        return staged;
    }
    bool renameOver(const std::string& temporary, const std::string& target,
                    std::string& why) override {
        return real_.renameOver(temporary, target, why);
    }
    void flushFolder(const std::string& folder) override { real_.flushFolder(folder); }
    void remove(const std::string& path) override { real_.remove(path); }
    void afterReplace(const std::string& target) override { real_.afterReplace(target); }
    std::unique_ptr<shared::OpenFile> createTemporary(std::string_view key, std::string& temporary,
                                                      std::string& why) override {
        return real_.createTemporary(key, temporary, why);
    }
    Naming nameNew(const std::string& temporary, const std::string& path,
                   std::string& why) override {
        return real_.nameNew(temporary, path, why);
    }

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable released;
        bool held = false;
    };
    class HeldFile final : public shared::OpenFile {
    public:
        HeldFile(std::unique_ptr<shared::OpenFile> file, std::shared_ptr<Gate> gate)
            : file_(std::move(file)), gate_(std::move(gate)) {}
        bool write(std::string_view bytes, std::string& why) override {
            return file_->write(bytes, why);
        }
        bool flush(std::string& why) override {
            {
                std::unique_lock lock(gate_->mutex);
                gate_->released.wait(lock, [&] { return !gate_->held; });
            }
            return file_->flush(why);
        }
        bool close(std::string& why) override { return file_->close(why); }

    private:
        std::unique_ptr<shared::OpenFile> file_;
        std::shared_ptr<Gate> gate_;
    };

    WindowsDisk real_;
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

// Runs `call` on a thread of its own and gives its result if it returns within a generous
// limit; a call that waits for something that never comes gives nothing instead of hanging.
template <typename Call>
auto withinLimit(Call call) -> std::optional<decltype(call())> {
    auto result = std::async(std::launch::async, std::move(call));
    if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        new auto(std::move(result));  // left running; the process ends with the test run
        return std::nullopt;
    }
    return result.get();
}

TEST_F(Win32FilePreferencesTest, ReplacesTheDocumentWholeAndLeavesNoTemporaryFile) {
    FilePreferences preferences(folder_);
    EXPECT_EQ(preferences.dataForKey(kKey), std::nullopt);  // nothing stored yet, no folder

    // Raw bytes, not necessarily text: a NUL, invalid UTF-8 and CR LF stay as they are.
    const std::string documents[] = {
        R"({"a.exe":{"appName":"A","bundleIdentifier":"a.exe"}})",
        std::string("x\0y\xFF\r\n", 6),
        "",
        std::string(200000, 'z'),
    };
    for (const std::string& document : documents) {
        SCOPED_TRACE(document.size());
        ASSERT_TRUE(preferences.setData(kKey, document));
        EXPECT_EQ(preferences.dataForKey(kKey), document);
        preferences.flush();  // the disk catches up on the writer thread
        EXPECT_EQ(preferences.dataForKey(kKey), document);
        EXPECT_EQ(filesInFolder(), std::vector<std::wstring>{L"LumartYon.profiles.v1"});
    }
    // Another instance over the same folder reads what was stored.
    EXPECT_EQ(FilePreferences(folder_).dataForKey(kKey), documents[3]);
}

TEST_F(Win32FilePreferencesTest, AFailedSaveLeavesThePreviousDocumentAndNoTemporaryFile) {
    FilePreferences preferences(folder_);
    const std::string previous = R"({"kept.exe":{"appName":"K","bundleIdentifier":"kept.exe"}})";
    ASSERT_TRUE(preferences.setData(kKey, previous));
    preferences.flush();

    // Another program holds the file open without letting it be replaced.
    const auto path = preferences.pathForKey(kKey);
    ASSERT_TRUE(path);
    HANDLE holder = CreateFileW(path->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(preferences.setData(kKey, "{}"));
    CloseHandle(holder);

    EXPECT_EQ(preferences.dataForKey(kKey), previous);
    EXPECT_EQ(filesInFolder(), std::vector<std::wstring>{L"LumartYon.profiles.v1"});

    // A temporary file a killed save left behind goes with the next save.
    const std::wstring stale = folder_ + L"\\.LumartYon.profiles.v1.1234-5678.tmp";
    HANDLE file = CreateFileW(stale.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    ASSERT_TRUE(preferences.setData(kKey, "{}"));
    preferences.flush();
    EXPECT_EQ(filesInFolder(), std::vector<std::wstring>{L"LumartYon.profiles.v1"});
}

// An unreadable document is copied beside itself, whole, under a name that says so and is never
// taken twice; the document itself is left as it is.
TEST_F(Win32FilePreferencesTest, AnUnreadableDocumentIsKeptBesideItUnderANameOfItsOwn) {
    FilePreferences preferences(folder_);
    const std::string unreadable = R"({"a.exe":{"appName":"A",}})";
    ASSERT_TRUE(preferences.setData(kKey, unreadable));

    const auto first = preferences.keepUnreadable(kKey, unreadable);
    const auto second = preferences.keepUnreadable(kKey, "second");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    const std::string prefix = std::string(kKey) + ".unreadable-";
    EXPECT_EQ(first->substr(0, prefix.size()), prefix);
    EXPECT_EQ(second->substr(0, prefix.size()), prefix);
    EXPECT_EQ(preferences.dataForKey(*first), unreadable);
    EXPECT_EQ(preferences.dataForKey(*second), "second");
    EXPECT_EQ(preferences.dataForKey(kKey), unreadable);
    preferences.flush();
    EXPECT_EQ(filesInFolder().size(), 3u);
}

TEST_F(Win32FilePreferencesTest, KeysThatCannotNameAFileInTheFolderAreRefused) {
    FilePreferences preferences(folder_);
    const char* refused[] = {"",    ".",       "..",   "a\\b", "a/b",  "C:x",  "a*",
                             "a?",  "a|b",     "a<b",  "a>b",  "a\"b", "a\tb", "trailing.",
                             "CON", "nul.txt", "com1", "LPT9", "\xFF"};
    for (const char* key : refused) {
        SCOPED_TRACE(key);
        EXPECT_EQ(preferences.pathForKey(key), std::nullopt);
        EXPECT_FALSE(preferences.setData(key, "x"));
        EXPECT_EQ(preferences.dataForKey(key), std::nullopt);
    }
    EXPECT_TRUE(filesInFolder().empty());
    EXPECT_EQ(preferences.pathForKey("CONSOLE.v1"), folder_ + L"\\CONSOLE.v1");
    EXPECT_EQ(preferences.pathForKey("Öğe.v1"), folder_ + L"\\\u00d6\u011fe.v1");
}

TEST_F(Win32FilePreferencesTest, ASaveReturnsWhileTheDiskIsBusyAndIsReadBackAtOnce) {
    auto owned = std::make_unique<HeldDisk>(folder_);
    HeldDisk& disk = *owned;
    {
        shared::FilePreferences preferences(std::move(owned), reporter());
        ASSERT_TRUE(preferences.setData(kKey, "old"));
        preferences.flush();

        disk.hold();
        const auto saved = withinLimit([&] {
            return preferences.setData(kKey, "first") && preferences.setData(kKey, "second");
        });
        ASSERT_TRUE(saved.has_value()) << "the save waited for the disk";
        EXPECT_TRUE(*saved);
        // Read back as saved, before any of it is on disk.
        EXPECT_EQ(preferences.dataForKey(kKey), "second");
        EXPECT_EQ(fileBytes(L"LumartYon.profiles.v1"), "old");
        disk.release();
        // Quitting waits for the writer: the preferences go here.
    }
    EXPECT_EQ(fileBytes(L"LumartYon.profiles.v1"), "second");
    EXPECT_EQ(filesInFolder(), std::vector<std::wstring>{L"LumartYon.profiles.v1"});
    EXPECT_EQ(lines(), std::vector<std::string>{});
}

TEST_F(Win32FilePreferencesTest, ATableTooLargeToBeATableIsNeitherReadNorTouchedNorWritten) {
    const std::wstring file = L"LumartYon.profiles.v1";
    const std::string huge(shared::FilePreferences::kMaxDocumentBytes + 1, '[');
    writeFile(file, huge);

    FilePreferences preferences(folder_, reporter());
    EXPECT_EQ(preferences.dataForKey(kKey), std::nullopt);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_NE(lines()[0].find("it holds 16777217 bytes, more than the 16 MB a table may take"),
              std::string::npos)
        << lines()[0];

    // Nor is one written that could not be read back.
    EXPECT_FALSE(preferences.setData(kKey, huge));
    preferences.flush();
    EXPECT_EQ(fileSize(file), huge.size());
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_NE(lines()[1].find("that can be read back"), std::string::npos) << lines()[1];

    // The next save replaces it only once it is kept under a name of its own; the largest table
    // that may be read is read.
    const std::string largest(shared::FilePreferences::kMaxDocumentBytes, ' ');
    ASSERT_TRUE(preferences.setData(kKey, largest));
    preferences.flush();
    EXPECT_EQ(FilePreferences(folder_).dataForKey(kKey), largest);
    const auto names = filesInFolder();
    ASSERT_EQ(names.size(), 2u);
    const std::wstring kept = names[0] == file ? names[1] : names[0];
    EXPECT_EQ(kept.rfind(file + L".unreadable-", 0), 0u);
    EXPECT_EQ(fileSize(kept), huge.size());
    ASSERT_EQ(lines().size(), 3u);
    EXPECT_NE(lines()[2].find("were not read (16777217 bytes); they are kept as they were in " +
                              toUtf8(folder_ + L"\\" + kept) + ", and the file is written anew"),
              std::string::npos)
        << lines()[2];
}

TEST_F(Win32FilePreferencesTest, AFailedSaveSaysWhy) {
    FilePreferences preferences(folder_, reporter());
    ASSERT_TRUE(preferences.setData(kKey, "old"));
    preferences.flush();
    const auto path = preferences.pathForKey(kKey);
    ASSERT_TRUE(path);
    HANDLE holder = CreateFileW(path->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(preferences.setData(kKey, "new"));
    CloseHandle(holder);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0].rfind("cannot save the learned positions to " + toUtf8(*path) + ": ", 0),
              0u)
        << lines()[0];
    EXPECT_NE(lines()[0].find("; the file there is left as it was"), std::string::npos)
        << lines()[0];
    EXPECT_EQ(fileBytes(L"LumartYon.profiles.v1"), "old");
}

// Each case is the errors of the tries in turn (0: the try succeeds); the file is tried again
// only after a passing refusal, with the pauses in order, and never more than once per pause.
TEST(Win32HeldFileRetry, OnlyAFileHeldForNowIsTriedAgainAndNoMoreThanThePausesAllow) {
    struct Case {
        const char* what;
        std::vector<DWORD> errors;
        bool succeeds;
        std::size_t tries;
    };
    const DWORD pauses[] = {10, 20, 40};
    const Case cases[] = {
        {"free at once", {0}, true, 1},
        {"shared for a moment", {ERROR_SHARING_VIOLATION, 0}, true, 2},
        {"locked, then scanned, then free",
         {ERROR_LOCK_VIOLATION, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, 0},
         true,
         4},
        {"held throughout",
         {ERROR_SHARING_VIOLATION, ERROR_SHARING_VIOLATION, ERROR_SHARING_VIOLATION,
          ERROR_SHARING_VIOLATION, 0},
         false,
         4},
        {"a full disk is no passing refusal", {ERROR_DISK_FULL, 0}, false, 1},
        {"held, then the path is gone",
         {ERROR_SHARING_VIOLATION, ERROR_PATH_NOT_FOUND, 0},
         false,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t tries = 0;
        std::vector<DWORD> paused;
        const bool succeeded = tryWhileHeld(
            [&] {
                const DWORD error = c.errors[tries++];
                SetLastError(error);
                return error == 0;
            },
            pauses, [&](DWORD milliseconds) { paused.push_back(milliseconds); });
        EXPECT_EQ(succeeded, c.succeeds);
        EXPECT_EQ(tries, c.tries);
        EXPECT_EQ(paused, std::vector<DWORD>(pauses, pauses + (c.tries - 1)));
        if (!succeeded) {
            EXPECT_EQ(GetLastError(), c.errors[c.tries - 1]);  // the last try's
        }
    }
}

TEST(Win32HeldFileRetry, NoSaveWaitsMuchMoreThanHalfASecond) {
    DWORD writer = 0;
    for (DWORD pause : kWriterRetryPauses)
        writer += pause;
    DWORD mainThread = 0;
    for (DWORD pause : kMainThreadRetryPauses)
        mainThread += pause;
    EXPECT_LE(writer, 500u);
    // Under Windows' default LowLevelHooksTimeout (300 ms) with room to spare.
    EXPECT_LE(mainThread, 150u);
}

TEST_F(Win32FilePreferencesTest, AFileHeldForAMomentIsSavedOnceItIsLetGo) {
    const std::string folder = toUtf8(folder_);
    HANDLE holder = INVALID_HANDLE_VALUE;
    std::vector<DWORD> paused;
    // The program holding the file lets it go while the save waits for the first time.
    shared::FilePreferences preferences(std::make_unique<WindowsDisk>(folder, [&](DWORD ms) {
        paused.push_back(ms);
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
        holder = INVALID_HANDLE_VALUE;
    }));
    ASSERT_TRUE(preferences.setData(kKey, "old"));
    preferences.flush();
    EXPECT_TRUE(paused.empty());

    // Opened without FILE_SHARE_DELETE, as an indexer or a scanner may open it.
    holder = CreateFileW((folder_ + L"\\LumartYon.profiles.v1").c_str(), GENERIC_READ,
                         FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(preferences.setData(kKey, "new"));
    preferences.flush();
    EXPECT_EQ(paused, std::vector<DWORD>{kMainThreadRetryPauses[0]});
    EXPECT_EQ(fileBytes(L"LumartYon.profiles.v1"), "new");
    EXPECT_EQ(filesInFolder(), std::vector<std::wstring>{L"LumartYon.profiles.v1"});
}

TEST_F(Win32FilePreferencesTest, AFileHeldThroughEveryTryFailsTheSaveAndStaysWhole) {
    const std::string folder = toUtf8(folder_);
    std::vector<DWORD> paused;
    shared::FilePreferences preferences(
        std::make_unique<WindowsDisk>(folder, [&](DWORD ms) { paused.push_back(ms); }));
    ASSERT_TRUE(preferences.setData(kKey, "old"));
    preferences.flush();
    HANDLE holder =
        CreateFileW((folder_ + L"\\LumartYon.profiles.v1").c_str(), GENERIC_READ, FILE_SHARE_READ,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(preferences.setData(kKey, "new"));
    CloseHandle(holder);
    EXPECT_EQ(paused, std::vector<DWORD>(std::begin(kMainThreadRetryPauses),
                                         std::end(kMainThreadRetryPauses)));
    EXPECT_EQ(preferences.dataForKey(kKey), "old");
    EXPECT_EQ(fileBytes(L"LumartYon.profiles.v1"), "old");
    EXPECT_EQ(filesInFolder(), std::vector<std::wstring>{L"LumartYon.profiles.v1"});
}

}  // namespace
}  // namespace lumart::win32
