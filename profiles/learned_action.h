// The two teachable actions and their display words.
#pragma once

#include <optional>
#include <string_view>

namespace lumart {

enum class LearnedAction { previous, next };

// "ÖNCEKİ" or "SONRAKİ": the word the teaching prompt shows. Never part of the stored format.
std::string_view rawValue(LearnedAction action);
std::optional<LearnedAction> learnedActionFromRawValue(std::string_view text);

}  // namespace lumart
