#include "platform/wayland/claims.h"

#include <optional>

namespace lumart::wayland {

namespace {

const char* keyName(Arrow arrow) { return arrow == Arrow::left ? "Left" : "Right"; }

std::string change(Arrow arrow, bool claim) {
    if (claim) return std::string("bindsym ") + keyName(arrow) + " " + claimedCommand(arrow);
    return std::string("unbindsym ") + keyName(arrow);
}

}  // namespace

std::string claimedCommand(Arrow arrow) {
    return arrow == Arrow::left ? "nop lumart-yon left" : "nop lumart-yon right";
}

std::optional<Arrow> arrowOfCommand(std::string_view command) {
    if (command == claimedCommand(Arrow::left)) return Arrow::left;
    if (command == claimedCommand(Arrow::right)) return Arrow::right;
    return std::nullopt;
}

std::string claimChange(WantedArrows claimed, WantedArrows wanted) {
    std::string commands;
    auto add = [&commands](const std::string& command) {
        if (!commands.empty()) commands += "; ";
        commands += command;
    };
    if (claimed.left != wanted.left) add(change(Arrow::left, wanted.left));
    if (claimed.right != wanted.right) add(change(Arrow::right, wanted.right));
    return commands;
}

// The claims are in the default mode; unbindsym works on the mode sway is in.
std::string releaseAll() { return "mode default; unbindsym Left; unbindsym Right"; }

}  // namespace lumart::wayland
