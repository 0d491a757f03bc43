// How long each message the user can bring up stays on the panel. The seconds are written out
// here, not taken from app/message_durations.h: a changed duration is a change the user sees,
// and this table is where it has to be made on purpose.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim_agent.h"

namespace lumart::testing {
namespace {

constexpr Point kOnTheReader{300, 350};        // (0.25, 0.25) of the reader's frame
constexpr Point kOutsideAnyWindow{1000, 100};  // right of the reader, above nothing
const ProfilePoints kBothButtons{RelativePoint{0.25, 0.5}, RelativePoint{0.75, 0.5}};
// A table edited by hand with a stray comma: it cannot be read, so a save keeps it aside first.
const std::string kStrayComma = R"({"com.example.notes":{"bundleIdentifier":"com.example.)"
                                R"(notes","appName":"Notlar",}})";
const std::string kKeptNote = "\nOkunamayan eski ayarlar ayrı saklandı";

// The reader launched (with its profile when one is given) and left running for a while, so
// that a message's time is measured from when it shows, not from the launch.
sim::SimDesktop& runningFor(SimAgent& agent, std::optional<ProfilePoints> profile = {}) {
    agent.launchReader(std::move(profile));
    agent.desktop.advance(10);
    return agent.desktop;
}

void pick(sim::SimDesktop& desktop, const char* item) {
    ASSERT_TRUE(desktop.pickMenuItem(item)) << item;
}

void teach(sim::SimDesktop& desktop, const char* item, Point click) {
    pick(desktop, item);
    EXPECT_EQ(desktop.injectLeftMouseDown(click), sim::Delivery::passed);
}

struct MessageTime {
    const char* name;
    std::function<void(SimAgent&)> bringAbout;
    std::string text;
    std::optional<double> seconds;  // nothing: up until the next message
};

TEST(MessageTimes, EachMessageStaysUpForItsOwnTime) {
    const std::vector<MessageTime> table = {
        {"the next button taught",
         [](SimAgent& a) { teach(runningFor(a), kTeachNext, kOnTheReader); }, kReaderSavedNext,
         1.8},
        {"the previous button taught",
         [](SimAgent& a) { teach(runningFor(a), kTeachPrevious, kOnTheReader); },
         kReaderSavedPrevious, 1.8},
        {"a teaching click outside any window",
         [](SimAgent& a) { teach(runningFor(a), kTeachNext, kOutsideAnyWindow); }, kMissed, 2.0},
        {"translation switched off", [](SimAgent& a) { pick(runningFor(a), kSwitchOff); },
         kSwitchedOff, 1.5},
        {"translation switched on a second after it was switched off",
         [](SimAgent& a) {
             sim::SimDesktop& d = runningFor(a);
             pick(d, kSwitchOff);
             d.advance(1);
             pick(d, kSwitchOn);
         },
         kSwitchedOn, 1.5},
        {"the reader's profile deleted",
         [](SimAgent& a) { pick(runningFor(a, kBothButtons), kRemove); }, kRemoved, 1.8},
        {"the permission checked with everything in place",
         [](SimAgent& a) { pick(runningFor(a), kCheckPermission); }, kPermissionReady, 1.5},
        {"the tap cannot be installed",
         [](SimAgent& a) {
             a.setUpReader();
             a.desktop.tapCreationSucceeds = false;
             a.launch();
             a.desktop.advance(10);
             pick(a.desktop, kTeachNext);
         },
         kTapFailed, 3.0},
        {"the next button's prompt", [](SimAgent& a) { pick(runningFor(a), kTeachNext); },
         kNextPrompt, std::nullopt},
        {"the previous button's prompt", [](SimAgent& a) { pick(runningFor(a), kTeachPrevious); },
         kPreviousPrompt, std::nullopt},
        {"a taught button the save failed to keep",
         [](SimAgent& a) {
             sim::SimDesktop& d = runningFor(a);
             d.preferenceWritesFail = true;
             teach(d, kTeachNext, kOnTheReader);
         },
         kReaderNotSavedNext, 3.0},
        {"a deletion the save failed to keep",
         [](SimAgent& a) {
             sim::SimDesktop& d = runningFor(a, kBothButtons);
             d.preferenceWritesFail = true;
             pick(d, kRemove);
         },
         kRemovedNotSaved, 3.0},
        {"a taught button not saved over an unreadable table that could not be kept aside",
         [](SimAgent& a) {
             sim::SimDesktop& d = runningFor(a);
             a.storeTable(kStrayComma);
             d.keepingUnreadableFails = true;
             teach(d, kTeachNext, kOnTheReader);
         },
         kReaderNotSavedNext, 3.0},
        {"a taught button saved over an unreadable table kept aside",
         [](SimAgent& a) {
             sim::SimDesktop& d = runningFor(a);
             a.storeTable(kStrayComma);
             teach(d, kTeachNext, kOnTheReader);
         },
         kReaderSavedNext + kKeptNote, 8.0},
        {"a deletion saved over an unreadable table kept aside",
         [](SimAgent& a) {
             sim::SimDesktop& d = runningFor(a, kBothButtons);
             a.storeTable(kStrayComma);
             pick(d, kRemove);
         },
         kRemoved + kKeptNote, 8.0},
        {"an unreadable table kept aside, then the save failed",
         [](SimAgent& a) {
             sim::SimDesktop& d = runningFor(a);
             a.storeTable(kStrayComma);
             d.preferenceWritesFail = true;
             teach(d, kTeachNext, kOnTheReader);
         },
         kReaderNotSavedNext + kKeptNote, 8.0},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        SimAgent agent;
        sim::SimDesktop& d = agent.desktop;
        c.bringAbout(agent);

        if (c.seconds) {
            expectMessageFor(d, c.text, *c.seconds);
            // Nothing brings it back.
            d.advance(60);
            EXPECT_FALSE(d.panelVisible());
        } else {
            // However long the user takes, it stays; the next message takes its place and goes
            // at that one's time, taking it along.
            EXPECT_TRUE(d.panelVisible());
            EXPECT_EQ(d.panelText(), c.text);
            d.advance(3600);
            EXPECT_TRUE(d.panelVisible()) << "hidden within the hour";
            EXPECT_EQ(d.panelText(), c.text);
            pick(d, kSwitchOff);
            expectMessageFor(d, kSwitchedOff, 1.5);
        }
    }
}

}  // namespace
}  // namespace lumart::testing
