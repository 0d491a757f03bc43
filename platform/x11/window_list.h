// The window list and the applications behind windows, as the core asks for them: a mirror over
// the EWMH reader.
//
// A stale answer would put a click in the wrong place, and the list is asked for while an arrow
// is decided and the keyboard is frozen. So the list is kept as a mirror that X events keep
// current: a change to any window it holds, to the root's children, or to any property the
// reader reads drops it. Asked outside the dispatch of an event, it is also read afresh whenever
// an event is still waiting on the connection. Main thread only (or under the core lock).
//
// The root's properties. A window manager rewrites _NET_CLIENT_LIST_STACKING at every click
// anywhere, mostly with the same value, and every connection that listens to the root's
// properties is woken for it while the click is still on its way. Qt's connection has to listen
// (its timestamps and work area come from there), so in the agent this one does not: Qt's
// connection forwards each change (rootPropertyChanged), and a rewritten stacking list is
// compared with the mirror's a little later, off the path of the click and of an arrow that
// follows it. A restack that changes the order also moves a root's child (ConfigureNotify),
// which drops the mirror at once; the comparison is for managers that stack their frames
// elsewhere.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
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

// Which windows a list holds: only those now on screen (not minimised, hidden or on another
// desktop), and without the desktop's backdrop windows (_NET_WM_WINDOW_TYPE_DESKTOP).
struct WindowListOptions {
    bool onScreenOnly = false;
    bool excludeDesktopElements = false;
};

class X11WindowServices final : public WindowServices {
public:
    explicit X11WindowServices(X11Display& display);

    // The windows on screen, without desktop backdrops, front to back: windows(kOnScreen).
    std::optional<std::vector<WindowInfo>> windowsFrontToBack() override;

    using ListOptions = WindowListOptions;
    static constexpr ListOptions kWholeList{};
    static constexpr ListOptions kOnScreen{true, true};
    // The windows the options keep, front to back, or nothing when no list can be read.
    std::optional<std::vector<WindowInfo>> windows(ListOptions options);
    // As last told by setMonitorAreas: nothing before, and nothing while no monitor is known.
    // Read on the key reader's thread under the core lock, so it costs no round trip.
    std::optional<std::vector<Rect>> monitorAreas() override;
    // The monitors' rectangles in root coordinates, from the main thread whenever they change
    // (message_panel.h's watchMonitorAreas follows Qt's screens, which follow RandR).
    void setMonitorAreas(std::vector<Rect> areas) { monitors_ = std::move(areas); }

    // The top-level window that has the input focus (_NET_ACTIVE_WINDOW under a window
    // manager), or nothing.
    std::optional<ClientWindow> activeWindow();
    // The WM_CLASS class of the front-most window of a process.
    std::optional<std::string> classOfProcess(ProcessID pid);
    // Called whenever the root's _NET_ACTIVE_WINDOW is written, from the handling of its event.
    void onActiveWindowWritten(std::function<void()> hook) { activeWritten_ = std::move(hook); }
    // The title of the active window (_NET_WM_NAME, else WM_NAME) when it belongs to `pid`, or
    // nothing. Kept once read until the window says its title changed, so asking again on the
    // key path costs no round trip.
    std::optional<std::string> activeTitle(ProcessID pid);
    // Called whenever a title activeTitle() gave changes, from the handling of its event.
    void onActiveTitleChanged(std::function<void()> hook) { titleChanged_ = std::move(hook); }

    // From here on the root's property changes come through rootPropertyChanged() only: this
    // connection stops listening to them. `later` is called (at most once until it has run
    // checkStacking()) to have checkStacking() run soon on the main thread.
    void hearRootPropertiesForwarded(std::function<void()> later);
    // A property of the root changed (PropertyNotify), as another connection heard it.
    void rootPropertyChanged(xcb_atom_t property);
    // Compares a rewritten stacking list with the mirror's, if one is still to be compared.
    void checkStacking();

private:
    void observe(const XEvent& event);
    void rootChanged(xcb_atom_t property);
    void compareStacking();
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
    std::function<void()> titleChanged_;
    // The titles read so far, by window; a window's goes when it says it changed.
    std::unordered_map<xcb_window_t, std::string> titles_;
    std::vector<Rect> monitors_;
    std::function<void()> checkLater_;  // set while the root's properties are forwarded
    bool stackingToCheck_ = false;      // rewritten since the mirror's was read or compared
    bool checkPending_ = false;         // checkLater_ called, checkStacking() not yet run
};

}  // namespace lumart::x11
