// The hook's keys onto the core's values, and which releases the hook swallows.
#include "platform/win32/event_conversion.h"

#include <gtest/gtest.h>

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
