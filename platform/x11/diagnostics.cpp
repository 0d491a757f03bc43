#include "platform/x11/diagnostics.h"

#include <cstdio>

namespace lumart::x11 {

void tellUser(const std::string& line) {
    // stdio locks the stream for the one call, so lines from two threads never interleave.
    std::fprintf(stderr, "lumart-yon: %s\n", line.c_str());
}

}  // namespace lumart::x11
