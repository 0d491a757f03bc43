// The stored-table reader against the JSON parsing conformance cases. Each case text becomes
// the value of an unknown member of an otherwise valid stored profile, so the whole document is
// readable exactly when the case is valid JSON: "y_" cases must load, "n_" cases must load as an
// empty table, and "i_" cases may go either way but must not crash or load anything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sim/sim_desktop.h"
#include "profiles/profile_store.h"

namespace lumart {
namespace {

namespace fs = std::filesystem;

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(JsonConformanceTest, EmbeddedCasesLoadAsTheirPrefixSays) {
    const fs::path folder = fs::path(LUMART_TEST_DATA_DIR) / "JSONTestSuite" / "test_parsing";
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    std::vector<fs::path> cases;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json") {
            cases.push_back(entry.path());
        }
    }
    std::sort(cases.begin(), cases.end());

    const ProfileTable expected = {{"a", AppProfile{"a", "a", std::nullopt, std::nullopt}}};
    bool sawAccepted = false;
    bool sawRejected = false;
    for (const auto& path : cases) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        const std::string document =
            R"({"a":{"bundleIdentifier":"a","appName":"a","extra":)" + fileBytes(path) + "}}";

        sim::SimDesktop sim;
        sim.setStoredData("LumartYon.profiles.v1", document);
        ProfileStore store(sim);
        const bool loaded = !store.profiles.empty();
        if (loaded) {
            EXPECT_EQ(store.profiles, expected);
        }

        switch (name.front()) {
            case 'y':
                sawAccepted = true;
                EXPECT_TRUE(loaded) << "valid JSON was refused";
                break;
            case 'n':
                sawRejected = true;
                EXPECT_FALSE(loaded) << "invalid JSON was accepted";
                break;
            default:
                EXPECT_EQ(name.front(), 'i') << "unknown case prefix";
                break;
        }
    }
    EXPECT_TRUE(sawAccepted);
    EXPECT_TRUE(sawRejected);
}

}  // namespace
}  // namespace lumart
