#include "platform/x11/text_input_rule.h"

namespace lumart::x11 {

bool isTextInput(const AccessibleFacts& facts) {
    if (facts.readOnlyState) return false;
    if (facts.editableState) return true;
    return facts.role != AccessibleRole::other && facts.editableTextInterface;
}

void TextFocusCache::store(ProcessID pid, bool textInput) {
    if (pid <= 0) {
        forget();
        return;
    }
    const std::uint64_t word = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(pid)) << 2) |
                               2u | (textInput ? 1u : 0u);
    word_.store(word, std::memory_order_release);
}

TextInputFocus TextFocusCache::answerFor(ProcessID pid) const {
    const std::uint64_t word = word_.load(std::memory_order_acquire);
    if ((word & 2u) == 0 || pid <= 0) return TextInputFocus::unknown;
    if (static_cast<std::uint32_t>(word >> 2) != static_cast<std::uint32_t>(pid)) {
        return TextInputFocus::unknown;
    }
    return (word & 1u) ? TextInputFocus::yes : TextInputFocus::no;
}

bool PageSiteCache::store(ProcessID pid, std::optional<std::string> site) {
    const std::lock_guard hold(mutex_);
    const auto found = sites_.find(pid);
    if (!site) {
        if (found == sites_.end()) return false;
        sites_.erase(found);
        return true;
    }
    if (found != sites_.end() && found->second == *site) return false;
    sites_.insert_or_assign(pid, std::move(*site));
    return true;
}

std::optional<std::string> PageSiteCache::answerFor(ProcessID pid) const {
    const std::lock_guard hold(mutex_);
    const auto found = sites_.find(pid);
    if (found == sites_.end()) return std::nullopt;
    return found->second;
}

}  // namespace lumart::x11
