// Pointer input written through XTest: the server treats it as if it came from the mouse, so the
// window under the point receives the click and the pointer stays there.
//
// The click that replaces a swallowed arrow is not written here: the key reader writes it on its
// own connection, with the release of the frozen keyboard, in one write (key_reader.h); this file
// only says what it is made of. The pointer's return after such a click goes out on the main
// connection. Main thread only.
#pragma once

#include <vector>

#include "platform/platform.h"

namespace lumart::x11 {

class X11Display;

// One XTest input, as written to the server: a pointer motion to a root point, or a button.
struct FakeInput {
    enum class Kind { motion, buttonPress, buttonRelease };
    Kind kind = Kind::motion;
    int x = 0;  // root coordinates, for a motion
    int y = 0;
    unsigned button = 1;
};

// A left click at `point` (root coordinates, rounded to the pixel): the pointer moved there, the
// button pressed and released.
std::vector<FakeInput> leftClickAt(Point point);

class XTestPointer {
public:
    explicit XTestPointer(X11Display& display);
    // False when the server has no XTest: nothing can be written.
    bool available() const { return available_; }
    // Moves the pointer to `point` with an XTest motion, as the mouse would: the windows it
    // leaves and enters hear of it.
    void moveTo(Point point);

private:
    X11Display& display_;
    bool available_ = false;
};

}  // namespace lumart::x11
