// The display words of the two teachable actions.
#include "profiles/learned_action.h"

namespace lumart {

namespace {

// UTF-8, 8 bytes each: "Ö" and "İ" take two bytes. The sizes catch a compiler that reads this
// source in another character set and would change the bytes the prompt shows.
constexpr std::string_view kPreviousWord = "ÖNCEKİ";
constexpr std::string_view kNextWord = "SONRAKİ";
static_assert(kPreviousWord.size() == 8 && kNextWord.size() == 8);

}  // namespace

std::string_view rawValue(LearnedAction action) {
    switch (action) {
        case LearnedAction::previous:
            return kPreviousWord;
        case LearnedAction::next:
            return kNextWord;
    }
    return kPreviousWord;  // not reached: the switch covers every case
}

// Exact bytes only: no case folding, no trimming, no Unicode normalisation.
std::optional<LearnedAction> learnedActionFromRawValue(std::string_view text) {
    if (text == kPreviousWord) return LearnedAction::previous;
    if (text == kNextWord) return LearnedAction::next;
    return std::nullopt;
}

}  // namespace lumart
