// Lines the agent says to the user while it runs, on stderr, each prefixed with the program's
// name. Any thread: one line is written whole.
#pragma once

#include <string>

namespace lumart::x11 {

void tellUser(const std::string& line);

}  // namespace lumart::x11
