// The stored table is not the agent's alone: the user edits it by hand, and a second copy of the
// agent (another display, the same home) teaches into it while this one runs. A teaching or a
// deletion puts its one change onto the table as it is stored at that moment; a stored table
// that cannot be read is kept under a name of its own before it is replaced.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim_agent.h"

namespace lumart::testing {
namespace {

using nlohmann::json;

constexpr Point kOnTheReader{300, 350};  // (0.25, 0.25) of the reader's frame
const std::string kUnreadableKey = std::string(kProfilesKey) + ".unreadable-1";
const std::string kKeptNote = "\nOkunamayan eski ayarlar ayrı saklandı";

const std::string kNotes = profileEntry("com.example.notes", "Notlar", {});
const std::string kViewer =
    profileEntry("com.example.viewer", "Görüntüleyici", {std::nullopt, RelativePoint{0.9, 0.5}});
const std::string kReaderPrevious =
    profileEntry(SimAgent::kReaderBundle, SimAgent::kReaderName, {RelativePoint{0.1, 0.5}, {}});
const std::string kStrayComma = R"({"com.example.notes":{"bundleIdentifier":"com.example.)"
                                R"(notes","appName":"Notlar",}})";

enum class Command { teachNext, removeReader };

struct Case {
    const char* name;
    std::optional<std::string> storedAtStart;
    // What is stored when the command runs; nothing: the value was removed.
    std::optional<std::string> storedMeanwhile;
    Command command;
    // The stored table afterwards: which applications it holds, and whether the reader's
    // previous button learned by the other copy is still in it.
    std::vector<std::string> storedApplications;
    bool readerKeepsPrevious;
    bool unreadableKept;
};

TEST(SharedTable, AChangeGoesOntoTheTableAsItIsStoredNow) {
    const std::vector<Case> cases = {
        {"an entry added by hand is kept by a teaching",
         profileTable({kNotes}),
         profileTable({kNotes, kViewer}),
         Command::teachNext,
         {"com.example.notes", "com.example.reader", "com.example.viewer"},
         false,
         false},
        {"the other copy's teaching of the other button is kept",
         std::nullopt,
         profileTable({kReaderPrevious}),
         Command::teachNext,
         {"com.example.reader"},
         true,
         false},
        {"an entry the other copy deleted stays deleted",
         profileTable({kNotes, kReaderPrevious}),
         profileTable({kReaderPrevious}),
         Command::teachNext,
         {"com.example.reader"},
         true,
         false},
        {"an entry added by hand is kept by a deletion",
         profileTable({kReaderPrevious}),
         profileTable({kReaderPrevious, kViewer}),
         Command::removeReader,
         {"com.example.viewer"},
         false,
         false},
        {"the stored value removed meanwhile: the table read at start is written",
         profileTable({kNotes}),
         std::nullopt,
         Command::teachNext,
         {"com.example.notes", "com.example.reader"},
         false,
         false},
        {"a stray comma typed by hand: kept beside, then the table read at start is written",
         profileTable({kNotes}),
         kStrayComma,
         Command::teachNext,
         {"com.example.notes", "com.example.reader"},
         false,
         true},
        {"unreadable from the start: kept beside, then replaced",
         kStrayComma,
         kStrayComma,
         Command::teachNext,
         {"com.example.reader"},
         false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        agent.setUpReader();
        if (c.storedAtStart) agent.storeTable(*c.storedAtStart);
        agent.launch();
        sim::SimDesktop& desktop = agent.desktop;
        if (c.storedMeanwhile) {
            agent.storeTable(*c.storedMeanwhile);
        } else {
            desktop.preferences.erase(std::string(kProfilesKey));
        }

        std::string message;
        if (c.command == Command::teachNext) {
            ASSERT_TRUE(desktop.pickMenuItem(kTeachNext));
            EXPECT_EQ(desktop.injectLeftMouseDown(kOnTheReader), sim::Delivery::passed);
            message = kReaderSavedNext;
        } else {
            ASSERT_TRUE(desktop.pickMenuItem(kRemove));
            message = kRemoved;
        }

        const json table = storedTable(desktop);
        ASSERT_TRUE(table.is_object()) << desktop.storedData(kProfilesKey).value_or("<nothing>");
        std::vector<std::string> applications;
        for (const auto& [key, profile] : table.items())
            applications.push_back(key);
        EXPECT_EQ(applications, c.storedApplications) << table.dump();
        if (table.contains("com.example.reader")) {
            EXPECT_EQ(table["com.example.reader"].contains("previous"), c.readerKeepsPrevious);
        }

        if (c.unreadableKept) {
            EXPECT_EQ(desktop.storedData(kUnreadableKey), kStrayComma);
            ASSERT_FALSE(desktop.standardError.empty());
            EXPECT_NE(desktop.standardError.back().find(kUnreadableKey), std::string::npos);
            expectMessageFor(desktop, message + kKeptNote, kUnreadableKeptSeconds);
        } else {
            EXPECT_FALSE(desktop.storedData(kUnreadableKey).has_value());
            EXPECT_TRUE(desktop.standardError.empty());
            expectMessageFor(desktop, message, kSavedSeconds);
        }
    }
}

// What another copy stored is in use at once: its button turns pages here too.
TEST(SharedTable, AfterASaveTheStoredTableIsTheOneInUse) {
    SimAgent agent;
    agent.launchReader();
    agent.storeTable(profileTable({kReaderPrevious}));
    ASSERT_TRUE(agent.desktop.pickMenuItem(kTeachNext));
    agent.desktop.injectLeftMouseDown(kOnTheReader);
    expectArrowClicks(agent.desktop, kKeyRightArrow, kOnTheReader);
    expectArrowClicks(agent.desktop, kKeyLeftArrow, {180, 500});  // (0.1, 0.5) of the reader
}

// Without a copy of the unreadable table nothing replaces it; the teaching works for this run,
// and the next save, once a copy can be kept, stores it.
TEST(SharedTable, AnUnreadableTableThatCannotBeKeptIsNotReplaced) {
    SimAgent agent;
    agent.launchReader();
    sim::SimDesktop& desktop = agent.desktop;
    agent.storeTable(kStrayComma);
    desktop.keepingUnreadableFails = true;

    ASSERT_TRUE(desktop.pickMenuItem(kTeachNext));
    desktop.injectLeftMouseDown(kOnTheReader);
    EXPECT_EQ(desktop.storedData(kProfilesKey), kStrayComma);
    EXPECT_EQ(desktop.standardError.size(), 1u);
    expectMessageFor(desktop, kReaderNotSavedNext, kNotSavedSeconds);
    expectArrowClicks(desktop, kKeyRightArrow, kOnTheReader);

    desktop.keepingUnreadableFails = false;
    ASSERT_TRUE(desktop.pickMenuItem(kTeachPrevious));
    desktop.injectLeftMouseDown(kOnTheReader);
    EXPECT_EQ(desktop.storedData(kUnreadableKey), kStrayComma);
    const json table = storedTable(desktop);
    EXPECT_TRUE(table["com.example.reader"].contains("next")) << table.dump();
    EXPECT_TRUE(table["com.example.reader"].contains("previous")) << table.dump();
}

}  // namespace
}  // namespace lumart::testing
