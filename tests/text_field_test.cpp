// Arrows pressed while the reader's focus is in a field the user types into (its page-number
// box, a search field): they move the text cursor there and turn no page. What the desktop's
// accessibility events said of the focus is all the core goes by; where the desktop cannot
// tell, arrows turn pages as they always did.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim_agent.h"

namespace lumart::testing {

namespace {

using sim::Delivery;

const ProfilePoints kBothPoints{RelativePoint{0.1, 0.5}, RelativePoint{0.9, 0.5}};
constexpr Point kPreviousClick{180, 500};
constexpr Point kNextClick{820, 500};
constexpr ProcessID kNotesPID = 777;

struct Lines final : DecisionLog {
    void log(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

const char* nameOf(TextInputFocus focus) {
    switch (focus) {
        case TextInputFocus::unknown:
            return "unknown";
        case TextInputFocus::no:
            return "no";
        case TextInputFocus::yes:
            return "yes";
    }
    return "?";
}

class TextFieldTest : public ::testing::Test {
protected:
    // The reader in front with both buttons taught, a second application behind it, the
    // decision log on.
    void launch(bool bindsKeys = false) {
        agent.desktop.decisionLog = &log;
        agent.desktop.bindsArrowsBeforeTheyArrive = bindsKeys;
        agent.setUpReader(kBothPoints);
        agent.desktop.addApplication(
            RunningApplication{kNotesPID, std::string("com.example.notes"), "Notlar"});
        agent.desktop.addWindow(kNotesPID, Rect{40, 40, 600, 400});
        agent.launch();
        agent.desktop.bringToFront(SimAgent::kReaderPID);
        agent.desktop.clearRecords();
        log.lines.clear();
    }

    Lines log;
    SimAgent agent;
};

}  // namespace

// The three answers the desktop can give about the reader's focus, for each arrow: only a text
// field that has the focus lets the arrow go on, with one line of the log saying so.
TEST_F(TextFieldTest, AnArrowPassesOnlyWhileATextFieldOfTheFrontmostApplicationHasTheFocus) {
    launch();
    struct Case {
        TextInputFocus focus;
        bool passes;
    };
    const std::vector<Case> cases = {
        {TextInputFocus::unknown, false},
        {TextInputFocus::no, false},
        {TextInputFocus::yes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(nameOf(c.focus));
        agent.desktop.setTextInputFocus(SimAgent::kReaderPID, c.focus);
        for (const KeyCode key : {kKeyLeftArrow, kKeyRightArrow}) {
            SCOPED_TRACE(key);
            log.lines.clear();
            const std::string arrow = key == kKeyLeftArrow ? "LEFT" : "RIGHT";
            if (c.passes) {
                expectArrowPasses(agent.desktop, key);
                EXPECT_EQ(log.lines,
                          std::vector<std::string>{
                              arrow + " passed: a text field has the focus in com.example.reader"});
            } else {
                expectArrowClicks(agent.desktop, key,
                                  key == kKeyLeftArrow ? kPreviousClick : kNextClick);
                ASSERT_EQ(log.lines.size(), 1u);
                EXPECT_TRUE(log.lines[0].starts_with(arrow + " clicked ")) << log.lines[0];
            }
        }
    }
}

// The user clicks into the page-number box, types, and clicks back on the page: the arrows
// follow the focus each time, and what another application's focus is matters not.
TEST_F(TextFieldTest, TheArrowsFollowTheFocusIntoTheFieldAndBackOntoThePage) {
    launch();
    struct Step {
        const char* name;
        ProcessID pid;
        TextInputFocus focus;
        bool rightPasses;
    };
    const std::vector<Step> steps = {
        {"nothing said yet", SimAgent::kReaderPID, TextInputFocus::unknown, false},
        {"a field of another application has the focus", kNotesPID, TextInputFocus::yes, false},
        {"the page-number box is clicked", SimAgent::kReaderPID, TextInputFocus::yes, true},
        {"the page is clicked", SimAgent::kReaderPID, TextInputFocus::no, false},
        {"the search field is clicked", SimAgent::kReaderPID, TextInputFocus::yes, true},
        {"the desktop can no longer tell", SimAgent::kReaderPID, TextInputFocus::unknown, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        agent.desktop.setTextInputFocus(step.pid, step.focus);
        if (step.rightPasses) {
            expectArrowPasses(agent.desktop, kKeyRightArrow);
        } else {
            expectArrowClicks(agent.desktop, kKeyRightArrow, kNextClick);
        }
    }
}

// The field is asked about only for an arrow that would click: an arrow already passed for
// another reason keeps that reason, and costs no question.
TEST_F(TextFieldTest, AnArrowPassedForAnEarlierReasonDoesNotAskAboutTheFocus) {
    launch();
    agent.desktop.setTextInputFocus(SimAgent::kReaderPID, TextInputFocus::yes);
    agent.desktop.setTextInputFocus(kNotesPID, TextInputFocus::yes);
    struct Case {
        const char* name;
        std::function<void()> act;
        KeyCode key;
        EventFlags flags;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"Shift held", [] {}, kKeyRightArrow, kFlagShift,
         "RIGHT passed: Shift, Control, Option or Command is held"},
        {"nothing learned for the application in front",
         [&] { agent.desktop.bringToFront(kNotesPID); }, kKeyLeftArrow, 0,
         "LEFT passed: nothing is learned for com.example.notes"},
        {"switched off",
         [&] {
             agent.desktop.bringToFront(SimAgent::kReaderPID);
             ASSERT_TRUE(agent.desktop.pickMenuItem(kSwitchOff));
         },
         kKeyRightArrow, 0, "RIGHT passed: translation is switched off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        log.lines.clear();
        agent.desktop.resetCounters();
        expectArrowPasses(agent.desktop, c.key, c.flags);
        EXPECT_EQ(log.lines, std::vector<std::string>{c.line});
        EXPECT_EQ(agent.desktop.counters.textInputFocusQueries, 0);
    }
}

// A desktop that binds keys is told to take no arrow while a field of the application in front
// has the focus, so they go straight to the field; it takes the taught ones again once the focus
// leaves it or another application comes to the front.
TEST_F(TextFieldTest, ADesktopThatBindsKeysLetsTheArrowsGoStraightToTheField) {
    launch(/*bindsKeys=*/true);
    sim::SimDesktop& d = agent.desktop;
    ASSERT_EQ(d.taps().back().wantedArrows, (WantedArrows{true, true}));
    struct Step {
        const char* name;
        std::function<void()> act;
        WantedArrows wanted;
    };
    const std::vector<Step> steps = {
        {"the page-number box is clicked",
         [&] { d.setTextInputFocus(SimAgent::kReaderPID, TextInputFocus::yes); },
         {}},
        {"another application comes to the front", [&] { d.bringToFront(kNotesPID); }, {}},
        {"the reader comes back, its field still focused",
         [&] { d.bringToFront(SimAgent::kReaderPID); },
         {}},
        {"the page is clicked",
         [&] { d.setTextInputFocus(SimAgent::kReaderPID, TextInputFocus::no); },
         {true, true}},
        {"a field of the application behind is focused",
         [&] { d.setTextInputFocus(kNotesPID, TextInputFocus::yes); },
         {true, true}},
        {"the desktop can no longer tell",
         [&] { d.setTextInputFocus(SimAgent::kReaderPID, TextInputFocus::unknown); },
         {true, true}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(d.taps().back().wantedArrows, step.wanted);
        // What the user sees: an arrow in the field turns no page, one on the page turns it.
        if (d.frontmostPID != SimAgent::kReaderPID) continue;
        d.clearRecords();
        log.lines.clear();
        if (step.wanted == WantedArrows{}) {
            EXPECT_EQ(d.injectKeyDown(kKeyLeftArrow), Delivery::notDelivered);
            expectNothingPosted(d);
            EXPECT_TRUE(log.lines.empty());
        } else {
            expectArrowClicks(d, kKeyLeftArrow, kPreviousClick);
        }
    }
}

}  // namespace lumart::testing
