// The hook's keys onto the core's event view, and which key-ups the tap swallows.
#include "platform/win32/event_conversion.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumart::win32 {
namespace {

// Windows virtual-key codes: VK_LEFT, VK_RIGHT and the letter A, whose code is its ASCII value.
constexpr std::uint32_t kLeft = 0x25;
constexpr std::uint32_t kRight = 0x27;
constexpr std::uint32_t kA = 0x41;

// Flags come from the modifiers and the key together, the key code from the key alone. An arrow
// brings kFlagNumericPad even with no modifier held, while A with four modifiers held does not get
// it. Keys other than Left and Right keep their virtual-key code, shifted up by kOtherKeyBase.
TEST(Win32EventConversion, MapsModifiersAndKeysOntoTheQuartzLayout) {
    struct Case {
        ModifierState modifiers;
        std::uint32_t virtualKey;
        EventFlags flags;
        KeyCode keyCode;
    };
    const Case cases[] = {
        {{}, kLeft, kFlagNumericPad, kKeyLeftArrow},
        {{}, kRight, kFlagNumericPad, kKeyRightArrow},
        {{.shift = true}, kRight, kFlagShift | kFlagNumericPad, kKeyRightArrow},
        {{.control = true}, kLeft, kFlagControl | kFlagNumericPad, kKeyLeftArrow},
        {{.alt = true}, kLeft, kFlagAlternate | kFlagNumericPad, kKeyLeftArrow},
        {{.windows = true}, kRight, kFlagCommand | kFlagNumericPad, kKeyRightArrow},
        // Caps Lock is no modifier the handler tests: an arrow with it on is still plain.
        {{.capsLock = true}, kRight, kFlagAlphaShift | kFlagNumericPad, kKeyRightArrow},
        {{.shift = true, .control = true, .alt = true, .windows = true},
         kA,
         kFlagShift | kFlagControl | kFlagAlternate | kFlagCommand,
         kOtherKeyBase + kA},
        // Up and Down are arrows too, but no key code the handler translates.
        {{}, 0x26, kFlagNumericPad, kOtherKeyBase + 0x26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.virtualKey);
        EXPECT_EQ(quartzFlags(c.modifiers, c.virtualKey), c.flags);
        EXPECT_EQ(quartzKeyCode(c.virtualKey), c.keyCode);
        // The two sides are opposites, so they differ exactly when an arrow code comes out for
        // Left or Right and for no other key in the table. This would catch a kOtherKeyBase that
        // made another key's code collide with an arrow's.
        EXPECT_NE(quartzKeyCode(c.virtualKey) == kKeyLeftArrow ||
                      quartzKeyCode(c.virtualKey) == kKeyRightArrow,
                  c.virtualKey != kLeft && c.virtualKey != kRight);
    }
}

// One keyboard message and what the application gets of it.
struct Step {
    KeyMessage message;
    std::uint32_t virtualKey;
    // Ignored for the other messages: the system key-down row sets it to true and still expects
    // the key to pass.
    bool coreSwallows;  // the core's answer, for the key-downs it is asked about
    bool swallowed;     // what the tap does
};

// The latest answer given for a key decides what happens to its release. In the held-arrow row the
// first key-up is swallowed and uses up the remembered press, so a second key-up passes. In the
// row after it, the answer false on the repeat replaces the earlier true, so the release passes
// too.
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
        {"a system key-down is never put to the core and passes with its release",
         {{KeyMessage::systemKeyDown, kRight, true, false},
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
        // Made anew for each case, since it carries state from step to step: a press left over
        // from one case would swallow a release in the next.
        SwallowedKeys keys;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            // Steps of a case often share key and message, so the index is what tells which one
            // failed.
            SCOPED_TRACE(i);
            bool swallowed = false;
            // The order a caller must keep: ask the core only when asksCore says so, then report
            // its answer through keyDownAnswered. The answer false has to be reported as well, or
            // an earlier true for that key would stay and swallow its release.
            if (SwallowedKeys::asksCore(step.message)) {
                swallowed = step.coreSwallows;
                keys.keyDownAnswered(step.virtualKey, swallowed);
            } else {
                // Here the decision rests on the message and the remembered presses alone.
                swallowed = keys.swallowsUnasked(step.message, step.virtualKey);
            }
            EXPECT_EQ(swallowed, step.swallowed);
        }
    }
}

}  // namespace
}  // namespace lumart::win32
