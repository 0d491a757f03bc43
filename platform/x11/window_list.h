// The window list and the applications behind windows, as the core asks for them: a mirror over
// the EWMH reader.
//
// A stale answer would put a click in the wrong place, and the list is asked for inside the tap
// callback while the keyboard is frozen. So the list is kept as a mirror that X events keep
// current: a change to any window it holds, to the root's children, or to any property the
// reader reads drops it. Asked outside the dispatch of an event, it is also read afresh whenever
// an event is still waiting on the connection. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include "platform/platform.h"
#include "platform/x11/ewmh_reader.h"
#include "platform/x11/input_shape.h"

namespace lumart::x11 {

class X11Display;

class X11WindowServices final : public WindowServices {
public:
    explicit X11WindowServices(X11Display& display);

    std::optional<std::vector<WindowInfo>> copyWindowInfo(WindowListOptions options,
                                                          WindowID relativeToWindow) override;
    // As last told by setMonitorAreas: nothing before, and nothing while no monitor is known.
    // Read on the key reader's thread under the core lock, so it costs no round trip.
    std::optional<std::vector<Rect>> monitorAreas() override;
    // The monitors' rectangles in root coordinates, from the main thread whenever they change
    // (hud_panel.h's watchMonitorAreas follows Qt's screens, which follow RandR).
    void setMonitorAreas(std::vector<Rect> areas) { monitors_ = std::move(areas); }

    // The top-level window that has the input focus (_NET_ACTIVE_WINDOW under a window
    // manager), or nothing.
    std::optional<ClientWindow> activeWindow();
    // The WM_CLASS class of the front-most window of a process.
    std::optional<std::string> classOfProcess(ProcessID pid);
    // Called whenever the root's _NET_ACTIVE_WINDOW is written, from the handling of its event.
    void onActiveWindowWritten(std::function<void()> hook) { activeWritten_ = std::move(hook); }

private:
    void observe(const XEvent& event);
    void watch(const std::vector<xcb_window_t>& windows);
    bool ensureMirror();

    X11Display& display_;
    EwmhReader reader_;
    EwmhReader::BeforeReading watchFirst_;
    bool mirrorValid_ = false;
    RootState mirrorRoot_;
    std::vector<ClientWindow> mirrorClients_;  // bottom to top
    std::unordered_set<xcb_window_t> watched_;
    ProcessID ownPID_ = 0;
    InputShapes inputShapes_;
    std::function<void()> activeWritten_;
    std::vector<Rect> monitors_;
};

}  // namespace lumart::x11
