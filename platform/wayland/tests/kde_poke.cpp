// The KDE end-to-end tests' hands: clicks and keys through KWin's fake input (kde_fake_input.h),
// driven by lines on stdin, each answered "ok" once KWin has handled it:
//   click X Y     the left button at X,Y (KWin's global coordinates)
//   key NAME      NAME: Left, Right
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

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
            input->tap(name == "Left" ? 105 : 106);
        } else {
            std::cout << "error unknown command" << std::endl;
            continue;
        }
        std::cout << (input->roundtrip() ? "ok" : "error connection lost") << std::endl;
    }
    return 0;
}
