// The end-to-end tests' hands on a Wayland desktop with no real input device: one resident
// virtual keyboard and pointer (a fresh one per key loses keys), driven by lines on stdin:
//   key NAME [shift] [ctrl] [alt] [super]    NAME: Left, Right, Up, Down
//   down NAME, up NAME                       the key alone goes down (and is held) or up
//   click X Y                                the left button at X,Y (layout coordinates)
//   move X Y
// Each line is answered "ok" once the compositor has handled it (a round trip), "error ..."
// otherwise. Arguments: the layout's box, X Y WIDTH HEIGHT.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/wayland/clicks.h"
#include "platform/wayland/wayland_client.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    const lumart::Rect box{std::atof(argv[1]), std::atof(argv[2]), std::atof(argv[3]),
                           std::atof(argv[4])};
    std::string reason;
    auto client = lumart::wayland::WaylandClient::connect(reason);
    if (!client) {
        std::fprintf(stderr, "poke: %s\n", reason.c_str());
        return 1;
    }
    lumart::wayland::VirtualPointer pointer(*client);
    lumart::wayland::VirtualKeyboard keyboard(*client);
    client->roundtrip();
    const std::map<std::string, std::uint32_t> keys = {{"Left", 105}, {"Right", 106}, {"Up", 103},
                                                       {"Down", 108}, {"shift", 42},  {"ctrl", 29},
                                                       {"alt", 56},   {"super", 125}};
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "key") {
            std::string name;
            words >> name;
            std::vector<std::uint32_t> held;
            std::string modifier;
            bool known = keys.count(name) > 0;
            while (words >> modifier) {
                if (!keys.count(modifier))
                    known = false;
                else
                    held.push_back(keys.at(modifier));
            }
            if (!known) {
                std::cout << "error unknown key" << std::endl;
                continue;
            }
            keyboard.tap(keys.at(name), held);
        } else if (verb == "down" || verb == "up") {
            std::string name;
            words >> name;
            if (!keys.count(name)) {
                std::cout << "error unknown key" << std::endl;
                continue;
            }
            keyboard.press(keys.at(name), verb == "down");
        } else if (verb == "click" || verb == "move") {
            double x = 0, y = 0;
            if (!(words >> x >> y)) {
                std::cout << "error no point" << std::endl;
                continue;
            }
            if (verb == "click")
                pointer.click({x, y}, box);
            else
                pointer.moveTo({x, y}, box);
        } else {
            std::cout << "error unknown command" << std::endl;
            continue;
        }
        client->roundtrip();
        std::cout << "ok" << std::endl;
    }
    return 0;
}
