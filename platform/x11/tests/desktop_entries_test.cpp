// Which name a window's class gets from the desktop entries installed.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/x11/desktop_entries.h"

namespace lumart::x11 {
namespace {

namespace fs = std::filesystem;

// Writes small .desktop files into throwaway user and system folders and checks which display name
// a window class is given. Each test builds a DesktopEntries over both folders, the user's first,
// and asks nameFor. Two tests also hand in a clock they move themselves, so a rescan can be
// provoked without sleeping. There one lookup notices the change and starts the scan, waitForScan
// lets it finish, and the next lookup sees the result.
class DesktopEntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lumart-entries-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        user_ = root_ / "user" / "applications";
        system_ = root_ / "system" / "applications";
        fs::create_directories(user_);
        fs::create_directories(system_);
    }
    void TearDown() override { fs::remove_all(root_); }
    static void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    DesktopEntries entries(const std::string& locale = "C") const {
        return DesktopEntries({user_.string(), system_.string()}, locale);
    }

    fs::path root_;
    fs::path user_;
    fs::path system_;
};

TEST_F(DesktopEntriesTest, MatchesStartupWMClassOrElseTheFileNameIgnoringCase) {
    write(system_ / "org.example.Reader.desktop",
          "[Desktop Entry]\nType=Application\nName=Example Reader\nStartupWMClass=ExRead\n");
    write(system_ / "xpdf.desktop", "[Desktop Entry]\nType=Application\nName=Xpdf Viewer\n");
    write(system_ / "sub" / "nested.desktop", "[Desktop Entry]\nType=Application\nName=Nested\n");
    auto index = entries();
    EXPECT_EQ(index.nameFor("ExRead"), "Example Reader");
    EXPECT_EQ(index.nameFor("exread"), "Example Reader");
    EXPECT_EQ(index.nameFor("Xpdf"), "Xpdf Viewer");
    EXPECT_EQ(index.nameFor("Nested"), "Nested");
    EXPECT_EQ(index.nameFor("Unknown"), std::nullopt);
    EXPECT_EQ(index.nameFor(""), std::nullopt);
}

// Both entries fit "Reader": the first by its file name without regard to case, the second by its
// StartupWMClass. The class has to win whichever of the two files is read first.
TEST_F(DesktopEntriesTest, AStartupWMClassMatchWinsOverAFileNameMatch) {
    write(system_ / "reader.desktop", "[Desktop Entry]\nType=Application\nName=By file name\n");
    write(system_ / "zz.desktop",
          "[Desktop Entry]\nType=Application\nName=By class\nStartupWMClass=Reader\n");
    EXPECT_EQ(entries().nameFor("Reader"), "By class");
}

// The encoding and the @modifier of the locale play no part in the match. tr_TR takes Name[tr_TR],
// tr_CY has no name of its own and falls back to Name[tr], and fr_FR falls back to the plain Name.
// The Name under [Other Group] must not replace the one read before it.
TEST_F(DesktopEntriesTest, TheUsersLanguageAndTheMostSpecificNameAreTaken) {
    write(system_ / "reader.desktop",
          "[Desktop Entry]\nType=Application\nName=Reader\nName[tr]=Okuyucu\n"
          "Name[tr_TR]=Okuyucu TR\nName[de]=Leser\n[Other Group]\nName=Not this\n");
    EXPECT_EQ(entries("tr_TR.UTF-8").nameFor("reader"), "Okuyucu TR");
    EXPECT_EQ(entries("tr_CY.UTF-8").nameFor("reader"), "Okuyucu");
    EXPECT_EQ(entries("de_DE@euro").nameFor("reader"), "Leser");
    EXPECT_EQ(entries("fr_FR.UTF-8").nameFor("reader"), "Reader");
    EXPECT_EQ(entries("C").nameFor("reader"), "Reader");
}

TEST_F(DesktopEntriesTest, TheUsersOwnEntryHidesTheSystemsOneEvenWhenHidden) {
    write(system_ / "reader.desktop", "[Desktop Entry]\nType=Application\nName=System\n");
    write(system_ / "viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\n");
    write(user_ / "reader.desktop", "[Desktop Entry]\nType=Application\nName=Mine\n");
    // This entry has no Name, yet it still claims the file name viewer.desktop, so the lookup
    // gives nothing instead of falling back to "Viewer" from the system folder.
    write(user_ / "viewer.desktop", "[Desktop Entry]\nHidden=true\n");
    auto index = entries();
    EXPECT_EQ(index.nameFor("reader"), "Mine");
    EXPECT_EQ(index.nameFor("viewer"), std::nullopt);
}

TEST_F(DesktopEntriesTest, AnEntryInstalledLaterIsFoundOnceASecondHasPassed) {
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // The clock captures now by reference, so adding to the variable moves the time the index
    // sees.
    DesktopEntries index({user_.string(), system_.string()}, "C", [&now] { return now; });
    EXPECT_EQ(index.nameFor("reader"), std::nullopt);
    write(system_ / "reader.desktop", "[Desktop Entry]\nType=Application\nName=Reader\n");
    // The folders are not looked at again within the second.
    now += std::chrono::milliseconds(900);
    EXPECT_EQ(index.nameFor("reader"), std::nullopt);
    index.waitForScan();
    EXPECT_EQ(index.nameFor("reader"), std::nullopt);
    // The folder's change time moves with the new file (same second: the stamp has nanoseconds);
    // the lookup that sees it starts the new index, which is read on a thread of its own.
    now += std::chrono::milliseconds(100);
    // The answer is dropped on purpose: this lookup is made to start the scan, and its result may
    // still come from the old index.
    index.nameFor("reader");
    index.waitForScan();
    EXPECT_EQ(index.nameFor("reader"), "Reader");
}

TEST_F(DesktopEntriesTest, AnEntryThatIsNotARegularFileIsPassedOverWithoutWaiting) {
    // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here, so
    // an index that simply opened each entry would hang.
    ASSERT_EQ(::mkfifo((system_ / "fifo.desktop").c_str(), 0600), 0);
    write(system_ / "reader.desktop", "[Desktop Entry]\nType=Application\nName=Reader\n");
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    DesktopEntries index({user_.string(), system_.string()}, "C", [&now] { return now; });
    EXPECT_EQ(index.nameFor("reader"), "Reader");
    EXPECT_EQ(index.nameFor("fifo"), std::nullopt);
    // The same trap for a rescan: this FIFO appears after the first index was built, next to an
    // entry that must still be found.
    ASSERT_EQ(::mkfifo((user_ / "late.desktop").c_str(), 0600), 0);
    write(user_ / "viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\n");
    now += std::chrono::seconds(1);
    index.nameFor("viewer");
    index.waitForScan();
    EXPECT_EQ(index.nameFor("viewer"), "Viewer");
}

}  // namespace
}  // namespace lumart::x11
