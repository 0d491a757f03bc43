// The GNOME Shell extension as the agent writes it for the user: every file it carries, byte for
// byte, whatever was there before, and a clear reason where the folder cannot be had.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/wayland/gnome_shell.h"

namespace lumart::wayland {
namespace {

namespace fs = std::filesystem;

class ExtensionInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lumart-extension-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        folder_ = (root_ / "gnome-shell" / "extensions" / kExtensionUuid).string();
    }
    void TearDown() override { fs::remove_all(root_); }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void expectInstalled() {
        for (const auto& file : extensionFiles())
            EXPECT_EQ(read(fs::path(folder_) / file.name), file.bytes) << file.name;
        for (const auto& entry : fs::directory_iterator(folder_))
            EXPECT_NE(entry.path().extension(), ".new") << entry.path();
    }
    fs::path root_;
    std::string folder_;
};

TEST_F(ExtensionInstallTest, CarriesTheShellsFilesUnderItsOwnUuid) {
    bool metadata = false, script = false;
    for (const auto& file : extensionFiles()) {
        if (std::string(file.name) == "metadata.json") {
            metadata = true;
            EXPECT_NE(file.bytes.find(std::string("\"uuid\": \"") + kExtensionUuid + "\""),
                      std::string_view::npos);
        }
        if (std::string(file.name) == "extension.js") {
            script = true;
            // The interface version the agent expects is the one the script answers Attach with.
            EXPECT_NE(
                file.bytes.find("const PROTOCOL = " + std::to_string(kExtensionProtocol) + ";"),
                std::string_view::npos);
        }
    }
    EXPECT_TRUE(metadata && script);
}

TEST_F(ExtensionInstallTest, WritesEveryFileAndPutsBackAChangedOne) {
    std::string reason;
    ASSERT_TRUE(installExtension(folder_, reason)) << reason;
    expectInstalled();
    // A copy edited by hand, or left by an older agent, is replaced; a stray file stays.
    std::ofstream(fs::path(folder_) / "extension.js", std::ios::trunc) << "// older";
    std::ofstream(fs::path(folder_) / "notes.txt") << "mine";
    ASSERT_TRUE(installExtension(folder_, reason)) << reason;
    expectInstalled();
    EXPECT_EQ(read(fs::path(folder_) / "notes.txt"), "mine");
}

TEST_F(ExtensionInstallTest, SaysWhyWhenTheFolderCannotBeMade) {
    // Where the folder should be, a file.
    fs::create_directories(fs::path(folder_).parent_path());
    std::ofstream(folder_) << "not a folder";
    std::string reason;
    EXPECT_FALSE(installExtension(folder_, reason));
    EXPECT_NE(reason.find(folder_), std::string::npos) << reason;
}

}  // namespace
}  // namespace lumart::wayland
