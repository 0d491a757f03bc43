// The KDE end-to-end tests' hands: clicks and keys through KWin's fake input (kde_fake_input.h),
// driven by lines on stdin, each answered "ok" once KWin has handled it:
//   click X Y     the left button at X,Y (KWin's global coordinates)
//   key NAME      NAME: Left, Right
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/wayland/kde_fake_input.h"

int main() {
    std::string reason;
    auto input = lumart::wayland::KdeFakeInput::connect(reason);
    if (!input) {
        std::cerr << "kde poke: " << reason << std::endl;
        return 1;
    }
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "click") {
            double x = 0, y = 0;
            words >> x >> y;
            input->click(lumart::Point{x, y});
        } else if (verb == "move") {
            double x = 0, y = 0;
            words >> x >> y;
            input->moveTo(lumart::Point{x, y});
        } else if (verb == "key") {
            std::string name;
            words >> name;
            if (name != "Left" && name != "Right") {
                std::cout << "error unknown key" << std::endl;
                continue;
            }
            // Modifiers after the key's name ("key Right shift ctrl"), held around it.
            std::vector<std::uint32_t> held;
            for (std::string modifier; words >> modifier;) {
                if (modifier == "shift") held.push_back(42);   // KEY_LEFTSHIFT
                if (modifier == "ctrl") held.push_back(29);    // KEY_LEFTCTRL
                if (modifier == "alt") held.push_back(56);     // KEY_LEFTALT
                if (modifier == "super") held.push_back(125);  // KEY_LEFTMETA
            }
            for (const auto key : held)
                input->key(key, true);
            input->tap(name == "Left" ? 105 : 106);
            for (const auto key : held)
                input->key(key, false);
        } else {
            std::cout << "error unknown command" << std::endl;
            continue;
        }
        std::cout << (input->roundtrip() ? "ok" : "error connection lost") << std::endl;
    }
    return 0;
}
