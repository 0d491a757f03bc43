#include "platform/x11/input_shape.h"

#include <X11/extensions/shape.h>

namespace lumart::x11 {

InputShapes::InputShapes(Display* display) : display_(display) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    available_ = XShapeQueryExtension(display, &eventBase, &errorBase) &&
                 XShapeQueryVersion(display, &major, &minor) &&
                 (major > 1 || (major == 1 && minor >= 1));
}

bool InputShapes::letsClicksThrough(Window window) const {
    if (!available_) return false;
    int count = 0;
    int ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(display_, window, ShapeInput, &count, &ordering);
    // A window gone meanwhile gives no rectangles either; it takes no clicks any more.
    if (rectangles) XFree(rectangles);
    return count == 0;
}

}  // namespace lumart::x11
