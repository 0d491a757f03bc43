// The preferences file under a folder with a non-ASCII name: what is read back, what a
// replacement leaves on disk, and that a failed save leaves the previous document whole.
#include "platform/win32/file_preferences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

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

    std::wstring root_;
    std::wstring folder_;
};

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
        EXPECT_EQ(filesInFolder(), std::vector<std::wstring>{L"LumartYon.profiles.v1"});
    }
    // Another instance over the same folder reads what was stored.
    EXPECT_EQ(FilePreferences(folder_).dataForKey(kKey), documents[3]);
}

TEST_F(Win32FilePreferencesTest, AFailedSaveLeavesThePreviousDocumentAndNoTemporaryFile) {
    FilePreferences preferences(folder_);
    const std::string previous = R"({"kept.exe":{"appName":"K","bundleIdentifier":"kept.exe"}})";
    ASSERT_TRUE(preferences.setData(kKey, previous));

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

}  // namespace
}  // namespace lumart::win32
