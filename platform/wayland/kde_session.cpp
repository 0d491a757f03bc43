#include "platform/wayland/kde_session.h"

#include <cstdlib>
#include <string_view>

namespace lumart::wayland {

bool isKdeSession() {
    if (const char* full = std::getenv("KDE_FULL_SESSION"); full && *full) return true;
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    if (!desktops) return false;
    std::string_view rest = desktops;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        if (rest.substr(0, colon) == "KDE") return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

std::string kdeRefusal() {
    return "KDE Plasma (KWin) is not supported by this build: it was made without "
           "plasma-wayland-protocols, which KWin's fake input needs";
}

}  // namespace lumart::wayland
