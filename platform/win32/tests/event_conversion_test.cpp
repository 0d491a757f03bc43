// The hook's keys onto the core's values, and which releases the hook swallows.
#include "platform/win32/event_conversion.h"

#include <gtest/gtest.h>

#include <bitset>
#include <vector>

namespace lumart::win32 {
namespace {

constexpr std::uint32_t kLeft = 0x25;
constexpr std::uint32_t kUp = 0x26;
constexpr std::uint32_t kRight = 0x27;
constexpr std::uint32_t kDown = 0x28;
constexpr std::uint32_t kA = 0x41;
constexpr std::uint32_t kNumpad4 = 0x64;

TEST(Win32EventConversion, OnlyLeftAndRightGoingDownReachTheCore) {
    struct Case {
        KeyMessage message;
        std::uint32_t virtualKey;
        std::optional<Arrow> arrow;
    };
    const Case cases[] = {
        {KeyMessage::keyDown, kLeft, Arrow::left},
        {KeyMessage::keyDown, kRight, Arrow::right},
        // Alt held makes the arrow a system key; the core hears of it with its modifier.
        {KeyMessage::systemKeyDown, kLeft, Arrow::left},
        {KeyMessage::systemKeyDown, kRight, Arrow::right},
        {KeyMessage::keyUp, kRight, std::nullopt},
        {KeyMessage::systemKeyUp, kLeft, std::nullopt},
        {KeyMessage::keyDown, kUp, std::nullopt},
        {KeyMessage::keyDown, kDown, std::nullopt},
        {KeyMessage::keyDown, kA, std::nullopt},
        // The keypad's 4 with Num Lock on; with it off Windows names it VK_LEFT.
        {KeyMessage::keyDown, kNumpad4, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.message) << " " << c.virtualKey);
        EXPECT_EQ(arrowOf(c.message, c.virtualKey), c.arrow);
    }
}

// One keyboard message and what the application gets of it.
struct Step {
    KeyMessage message;
    std::uint32_t virtualKey;
    bool coreSwallows;  // the core's answer, for the key-downs it is asked about
    bool swallowed;     // what the hook does
};

TEST(Win32SwallowedKeys, TheApplicationSeesBothHalvesOfAKeyOrNeither) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a swallowed press swallows its release",
         {{KeyMessage::keyDown, kRight, true, true}, {KeyMessage::keyUp, kRight, false, true}}},
        {"a passed press passes its release",
         {{KeyMessage::keyDown, kRight, false, false}, {KeyMessage::keyUp, kRight, false, false}}},
        {"a held arrow swallowed at every repeat swallows its one release",
         {{KeyMessage::keyDown, kLeft, true, true},
          {KeyMessage::keyDown, kLeft, true, true},
          {KeyMessage::keyDown, kLeft, true, true},
          {KeyMessage::keyUp, kLeft, false, true},
          {KeyMessage::keyUp, kLeft, false, false}}},
        {"a repeat that passed after swallowed ones passes the release",
         {{KeyMessage::keyDown, kLeft, true, true},
          {KeyMessage::keyDown, kLeft, false, false},
          {KeyMessage::keyUp, kLeft, false, false}}},
        {"Alt pressed while the arrow is down: the system release is swallowed",
         {{KeyMessage::keyDown, kRight, true, true},
          {KeyMessage::systemKeyUp, kRight, false, true}}},
        {"a system key-down the core passes passes its release",
         {{KeyMessage::systemKeyDown, kRight, false, false},
          {KeyMessage::systemKeyUp, kRight, false, false}}},
        {"a swallowed press whose repeat came with Alt and passed passes the release",
         {{KeyMessage::keyDown, kRight, true, true},
          {KeyMessage::systemKeyDown, kRight, false, false},
          {KeyMessage::systemKeyUp, kRight, false, false}}},
        {"keys are kept apart",
         {{KeyMessage::keyDown, kRight, true, true},
          {KeyMessage::keyDown, kA, false, false},
          {KeyMessage::keyUp, kA, false, false},
          {KeyMessage::keyUp, kRight, false, true}}},
        {"a release with no press seen passes", {{KeyMessage::keyUp, kLeft, false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwallowedKeys keys;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE(i);
            bool swallowed = false;
            if (step.message == KeyMessage::keyDown || step.message == KeyMessage::systemKeyDown) {
                swallowed = step.coreSwallows;
                keys.keyDownAnswered(step.virtualKey, swallowed);
            } else {
                swallowed = keys.swallowsRelease(step.virtualKey);
            }
            EXPECT_EQ(swallowed, step.swallowed);
        }
    }
}

}  // namespace
}  // namespace lumart::win32

namespace lumart::win32 {
namespace {

// Each history is what reaches the main thread, in order: 'h' the hook is called for a key,
// 's' the raw-input sink hears one, '|' the backend ends the round the sink's first key began.
// The verdict is that of the last round.
TEST(Win32HookAudit, OnlyAKeyboardInUseThatTheHookNeverHearsMeansTheHookIsGone) {
    struct Case {
        const char* history;
        bool lost;
    };
    const Case cases[] = {
        // A tap (press and release) the hook hears first, last, or between the sink's keys.
        {"hshs|", false},
        {"shsh|", false},
        {"hhss|", false},
        {"sshh|", false},
        // Swallowed arrows the sink never hears: the hook is busy, so alive.
        {"hhhh|", false},
        // A held key repeating: both hear it all along.
        {"hshshshshshs|", false},
        // The hook is gone: a tap and a half, or typing, goes to the sink alone.
        {"sss|", true},
        {"ssssss|", true},
        // Arrows the hook swallowed and the sink never heard count for the hook until a round
        // of the sink's has ended: the loss shows in the round after.
        {"hhhh|ssss|", false},
        {"hhhh|ssss|sss|", true},
        {"hshs|ssss|", true},
        // A tap the hook heard just before a round ended reaches the sink in the next one; a
        // stray key of the sink's, or an idle keyboard, proves nothing.
        {"hh|ss|", false},
        {"s|", false},
        {"|", false},
        {"hs|s|s|", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.history);
        HookAudit audit;
        bool lost = false;
        bool roundBegun = false;
        for (const char* step = c.history; *step; ++step) {
            if (*step == 'h') audit.hookSawKey();
            if (*step == 's' && audit.sinkSawKey()) roundBegun = true;
            if (*step == '|') {
                lost = roundBegun && audit.endRound();
                roundBegun = false;
            }
        }
        EXPECT_EQ(lost, c.lost);
    }
}

TEST(Win32HookAudit, ARoundBeginsAtTheSinksFirstKeyAndANewHookStartsClean) {
    HookAudit audit;
    audit.hookSawKey();
    EXPECT_FALSE(audit.roundOpen());  // the hook's call starts no round
    EXPECT_TRUE(audit.sinkSawKey());
    EXPECT_FALSE(audit.sinkSawKey());  // the round is open already
    EXPECT_TRUE(audit.roundOpen());
    EXPECT_FALSE(audit.endRound());
    EXPECT_FALSE(audit.roundOpen());
    EXPECT_TRUE(audit.sinkSawKey());
    audit.sinkSawKey();
    audit.sinkSawKey();
    audit.sinkSawKey();
    audit.reset();  // a fresh hook: the sink's keys before it do not count against it
    EXPECT_FALSE(audit.roundOpen());
    EXPECT_FALSE(audit.endRound());
}

}  // namespace
}  // namespace lumart::win32

namespace lumart::win32 {
namespace {

// What the hook heard decides whether the system must be asked about the modifiers before an
// arrow is decided.
TEST(Win32HeldModifiers, AModifierHeardGoingDownIsHeldUntilHeardGoingUp) {
    constexpr std::uint32_t kLeftShift = 0xA0, kRightShift = 0xA1, kLeftControl = 0xA2,
                            kRightAlt = 0xA5, kLeftWindows = 0x5B, kLetterA = 0x41;
    struct Event {
        KeyMessage message;
        std::uint32_t key;
    };
    struct Case {
        const char* keys;
        std::vector<Event> events;
        bool noneHeld;
    };
    const Case cases[] = {
        {"nothing typed", {}, true},
        {"letters and arrows",
         {{KeyMessage::keyDown, kLetterA},
          {KeyMessage::keyUp, kLetterA},
          {KeyMessage::keyDown, 0x27}},
         true},
        {"Shift down", {{KeyMessage::keyDown, kLeftShift}}, false},
        {"Shift tapped",
         {{KeyMessage::keyDown, kLeftShift}, {KeyMessage::keyUp, kLeftShift}},
         true},
        {"both Shifts down, one up",
         {{KeyMessage::keyDown, kLeftShift},
          {KeyMessage::keyDown, kRightShift},
          {KeyMessage::keyUp, kLeftShift}},
         false},
        {"AltGr as a system key", {{KeyMessage::systemKeyDown, kRightAlt}}, false},
        {"Alt released as a system key",
         {{KeyMessage::systemKeyDown, kRightAlt}, {KeyMessage::systemKeyUp, kRightAlt}},
         true},
        {"Control, then the Windows key, Control up",
         {{KeyMessage::keyDown, kLeftControl},
          {KeyMessage::keyDown, kLeftWindows},
          {KeyMessage::keyUp, kLeftControl}},
         false},
        {"a release never heard going down", {{KeyMessage::keyUp, kLeftControl}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        HeldModifiers held;
        for (const Event& event : c.events)
            held.keyEvent(event.message, event.key);
        EXPECT_EQ(held.noneHeld(), c.noneHeld);
    }

    // A fresh hook starts from what the system says; a release heard later clears it.
    HeldModifiers fresh;
    std::bitset<256> system;
    system.set(kLeftControl);
    system.set(kLetterA);  // not a modifier: never recorded
    fresh.reset(system);
    EXPECT_FALSE(fresh.noneHeld());
    fresh.keyEvent(KeyMessage::keyUp, kLeftControl);
    EXPECT_TRUE(fresh.noneHeld());
}

}  // namespace
}  // namespace lumart::win32
