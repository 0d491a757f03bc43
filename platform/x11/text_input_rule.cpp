#include "platform/x11/text_input_rule.h"

namespace lumart::x11 {

bool isTextInput(const AccessibleFacts& facts) {
    if (facts.readOnlyState) return false;
    if (facts.editableState) return true;
    return facts.role != AccessibleRole::other && facts.editableTextInterface;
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
