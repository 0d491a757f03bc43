// One eligible on-screen window of another application.
#pragma once

#include <string>

#include "platform/platform.h"

namespace lumart {

struct WindowTarget {
    ProcessID pid = 0;
    std::string bundleIdentifier;
    std::string appName;        // may be empty
    Rect frame;                 // global display space, y down
    bool refusesInput = false;  // its window takes no input from the agent (WindowInfo)
    double scale = 1;           // display-space units per unit of its drawing (WindowInfo)
    friend bool operator==(const WindowTarget&, const WindowTarget&) = default;
};

}  // namespace lumart
