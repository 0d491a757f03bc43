// What makes the focused element of the frontmost application a field the user types into, in
// the Accessibility API's own terms, and the answer the key path reads. Plain C++ and pure
// values: text_focus.mm reads the element's attributes and fills them in on its own thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/shared/text_focus_cache.h"

namespace lumart::macos {

// The roles and subrole (kAXTextFieldRole, ...) as the Accessibility API spells them.
inline constexpr std::string_view kTextFieldRole = "AXTextField";
inline constexpr std::string_view kTextAreaRole = "AXTextArea";
inline constexpr std::string_view kComboBoxRole = "AXComboBox";
inline constexpr std::string_view kSearchFieldSubrole = "AXSearchField";
inline constexpr std::string_view kStaticTextRole = "AXStaticText";
inline constexpr std::string_view kWebAreaRole = "AXWebArea";

// How far a role decides: a field that takes typed text when its value may be set, an element
// that never is one, whatever else it says (a label, a whole web page), or anything else, which
// is one only inside editable content.
enum class ElementKind { textRole, neverText, other };

inline ElementKind elementKind(std::string_view role, std::string_view subrole) {
    if (role == kStaticTextRole || role == kWebAreaRole) return ElementKind::neverText;
    if (role == kTextFieldRole || role == kTextAreaRole || role == kComboBoxRole ||
        subrole == kSearchFieldSubrole) {
        return ElementKind::textRole;
    }
    return ElementKind::other;
}

// What the focused element says of itself. `valueSettable` is asked only of a text role,
// `inEditableContent` only of the other roles: each is a round trip into the application.
struct FocusedElementFacts {
    std::string role;
    std::string subrole;
    bool valueSettable = false;      // AXUIElementIsAttributeSettable(kAXValueAttribute)
    bool inEditableContent = false;  // it names an AXEditableAncestor (web content being edited)
};

// A text role whose value may be set (an editable field, not a read-only text view or a
// disabled field), or an element inside content being edited (a contenteditable region of a web
// page); never a label or a web page as a whole, which a reader shows its pages in.
inline bool isTextInput(const FocusedElementFacts& facts) {
    switch (elementKind(facts.role, facts.subrole)) {
        case ElementKind::textRole:
            return facts.valueSettable;
        case ElementKind::neverText:
            return false;
        case ElementKind::other:
            return facts.inEditableContent;
    }
    return false;
}

// The browsers built on Chromium, which put their web content on the Accessibility API only once
// an assistive application asks for it through AXManualAccessibility on the application element.
inline bool isChromiumBrowser(std::string_view bundleIdentifier) {
    static constexpr std::string_view kBrowsers[] = {
        "com.google.Chrome",          "com.google.Chrome.beta",    "com.google.Chrome.dev",
        "com.google.Chrome.canary",   "org.chromium.Chromium",     "com.microsoft.edgemac",
        "com.microsoft.edgemac.Beta", "com.microsoft.edgemac.Dev", "com.microsoft.edgemac.Canary",
        "com.brave.Browser",          "com.vivaldi.Vivaldi",       "com.operasoftware.Opera",
        "company.thebrowser.Browser"};
    for (const auto browser : kBrowsers) {
        if (bundleIdentifier == browser) return true;
    }
    return false;
}

}  // namespace lumart::macos
