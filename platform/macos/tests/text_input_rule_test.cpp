// The focused element as the Accessibility API describes it, onto whether arrows belong to it;
// which of its attributes are worth a round trip; the browsers asked to expose their web content;
// and the answer the key path reads, for the process it was seen in and for any other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/macos/text_input_rule.h"

namespace lumart::macos {
namespace {

TEST(MacTextInputRule, ATextRoleWhoseValueMayBeSetOrEditableWebContentNeverALabelOrAPage) {
    struct Case {
        const char* name;
        FocusedElementFacts facts;
        bool textInput;
    };
    const std::vector<Case> cases = {
        {"an editable text field (a page-number box)", {"AXTextField", "", true, false}, true},
        {"a secure text field", {"AXTextField", "AXSecureTextField", true, false}, true},
        {"a search field", {"AXTextField", "AXSearchField", true, false}, true},
        {"a search field told by its subrole alone",
         {"AXUnknown", "AXSearchField", true, false},
         true},
        {"an editable text view", {"AXTextArea", "", true, false}, true},
        {"an editable combo box", {"AXComboBox", "", true, false}, true},
        {"a contenteditable region of a web page", {"AXGroup", "", false, true}, true},
        {"a read-only text view showing a document", {"AXTextArea", "", false, false}, false},
        {"a disabled text field", {"AXTextField", "", false, false}, false},
        {"a combo box whose value may not be set", {"AXComboBox", "", false, false}, false},
        {"a web page, even an editable one", {"AXWebArea", "", true, true}, false},
        {"a label, whatever it says", {"AXStaticText", "", true, true}, false},
        {"a slider: a settable value is no text field", {"AXSlider", "", true, false}, false},
        {"a button", {"AXButton", "", false, false}, false},
        {"a page drawn in a scroll area", {"AXScrollArea", "", false, false}, false},
        {"an element that said nothing of itself", {"", "", false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isTextInput(c.facts), c.textInput);
    }
}

// text_focus.mm asks the subrole only when the role leaves the answer open, whether the value
// may be set only of a text role, and the editable ancestor only of the rest.
TEST(MacTextInputRule, TheRoleDecidesWhichFurtherAttributesAreAsked) {
    struct Case {
        const char* role;
        const char* subrole;
        ElementKind kind;
    };
    const std::vector<Case> cases = {
        {"AXTextField", "", ElementKind::textRole},
        {"AXTextArea", "", ElementKind::textRole},
        {"AXComboBox", "", ElementKind::textRole},
        {"AXGroup", "AXSearchField", ElementKind::textRole},
        {"AXStaticText", "", ElementKind::neverText},
        {"AXWebArea", "", ElementKind::neverText},
        {"AXWebArea", "AXSearchField", ElementKind::neverText},
        {"AXGroup", "", ElementKind::other},
        {"AXButton", "AXCloseButton", ElementKind::other},
        {"axtextfield", "", ElementKind::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " / " + c.subrole);
        EXPECT_EQ(elementKind(c.role, c.subrole), c.kind);
    }
}

TEST(MacTextInputRule, OnlyKnownChromiumBrowsersAreAskedToExposeTheirWebContent) {
    struct Case {
        const char* bundleIdentifier;
        bool chromium;
    };
    const std::vector<Case> cases = {
        {"com.google.Chrome", true},
        {"com.google.Chrome.canary", true},
        {"org.chromium.Chromium", true},
        {"com.microsoft.edgemac", true},
        {"com.brave.Browser", true},
        {"com.vivaldi.Vivaldi", true},
        {"com.operasoftware.Opera", true},
        {"company.thebrowser.Browser", true},
        {"com.apple.Safari", false},
        {"org.mozilla.firefox", false},
        {"com.apple.Preview", false},
        {"com.tinyspeck.slackmacgap", false},  // Electron: Chromium inside, no browser
        {"com.google.Chrome.app.abcdefghijklmnop", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundleIdentifier);
        EXPECT_EQ(isChromiumBrowser(c.bundleIdentifier), c.chromium);
    }
}

TEST(MacTextFocusCache, AnswersForTheProcessTheFocusWasSeenInAndUnknownForAnyOther) {
    TextFocusCache cache;
    EXPECT_EQ(cache.answerFor(501), TextInputFocus::unknown);
    cache.store(501, true);
    EXPECT_EQ(cache.answerFor(501), TextInputFocus::yes);
    EXPECT_EQ(cache.answerFor(502), TextInputFocus::unknown);
    EXPECT_EQ(cache.answerFor(0), TextInputFocus::unknown);
    cache.store(501, false);
    EXPECT_EQ(cache.answerFor(501), TextInputFocus::no);
    // The frontmost application changed: the old one's answer is no answer for the new one.
    cache.store(0x7fffffff, true);
    EXPECT_EQ(cache.answerFor(0x7fffffff), TextInputFocus::yes);
    EXPECT_EQ(cache.answerFor(501), TextInputFocus::unknown);
    cache.store(-1, true);
    EXPECT_EQ(cache.answerFor(0x7fffffff), TextInputFocus::unknown);
    cache.store(777, false);
    cache.forget();
    EXPECT_EQ(cache.answerFor(777), TextInputFocus::unknown);
}

}  // namespace
}  // namespace lumart::macos
