// The focused accessible as the bus describes it, onto whether arrows belong to it; and the
// answer the key path reads, for the process it was seen in and for any other.
#include <gtest/gtest.h>

#include <vector>

#include "platform/x11/text_input_rule.h"

namespace lumart::x11 {
namespace {

TEST(TextInputRule, EditableOrATextRoleWithEditableTextAndNeverReadOnly) {
    using R = AccessibleRole;
    struct Case {
        const char* name;
        AccessibleFacts facts;
        bool textInput;
    };
    const std::vector<Case> cases = {
        {"a GTK entry: role text, editable, EditableText", {R::text, true, false, true}, true},
        {"a page-number box that says only its state", {R::other, true, false, false}, true},
        {"a Qt line edit: role entry with EditableText, no state",
         {R::entry, false, false, true},
         true},
        {"a password field", {R::passwordText, false, false, true}, true},
        {"a spin button", {R::spinButton, false, false, true}, true},
        {"an editable combo box", {R::comboBox, false, false, true}, true},
        {"a terminal", {R::terminal, true, false, false}, true},
        {"a read-only entry", {R::entry, true, true, true}, false},
        {"a read-only document view", {R::other, false, true, true}, false},
        {"a text role without EditableText or the state", {R::text, false, false, false}, false},
        {"EditableText on a role that is no field", {R::other, false, false, true}, false},
        {"a page, a button, a canvas", {R::other, false, false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isTextInput(c.facts), c.textInput);
    }
}

TEST(TextFocusCache, AnswersForTheProcessTheFocusWasSeenInAndUnknownForAnyOther) {
    TextFocusCache cache;
    EXPECT_EQ(cache.answerFor(501), TextInputFocus::unknown);
    cache.store(501, true);
    EXPECT_EQ(cache.answerFor(501), TextInputFocus::yes);
    EXPECT_EQ(cache.answerFor(502), TextInputFocus::unknown);
    EXPECT_EQ(cache.answerFor(0), TextInputFocus::unknown);
    cache.store(501, false);
    EXPECT_EQ(cache.answerFor(501), TextInputFocus::no);
    cache.store(0x7fffffff, true);
    EXPECT_EQ(cache.answerFor(0x7fffffff), TextInputFocus::yes);
    EXPECT_EQ(cache.answerFor(501), TextInputFocus::unknown);
    cache.store(0, true);
    EXPECT_EQ(cache.answerFor(0x7fffffff), TextInputFocus::unknown);
    cache.store(777, false);
    cache.forget();
    EXPECT_EQ(cache.answerFor(777), TextInputFocus::unknown);
}

}  // namespace
}  // namespace lumart::x11
