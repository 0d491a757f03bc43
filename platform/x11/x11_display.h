// The agent's own X connection: the Xlib display (grabs, XTest, the event queue) and the XCB
// connection under it (pipelined window queries), the atoms the backend reads, and the error
// trap. The Qt shell talks to the server over a connection of its own; this one is the input
// and window side. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace lumart::x11 {

struct Atoms {
    xcb_atom_t netSupportingWmCheck = XCB_ATOM_NONE;
    xcb_atom_t netClientList = XCB_ATOM_NONE;
    xcb_atom_t netClientListStacking = XCB_ATOM_NONE;
    xcb_atom_t netActiveWindow = XCB_ATOM_NONE;
    xcb_atom_t netCurrentDesktop = XCB_ATOM_NONE;
    xcb_atom_t netWmDesktop = XCB_ATOM_NONE;
    xcb_atom_t netWmPid = XCB_ATOM_NONE;
    xcb_atom_t netWmState = XCB_ATOM_NONE;
    xcb_atom_t netWmStateHidden = XCB_ATOM_NONE;
    xcb_atom_t netWmStateAbove = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowType = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowTypeDesktop = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowTypeDock = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowTypeToolbar = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowTypeMenu = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowTypeUtility = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowTypeSplash = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowTypeDialog = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowTypeDropdownMenu = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowTypePopupMenu = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowTypeTooltip = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowTypeNotification = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowTypeCombo = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowTypeDnd = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowTypeNormal = XCB_ATOM_NONE;
    xcb_atom_t netWmName = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
};

// The end of the run when the X server goes away (it died, or the connection to it broke):
// whichever of our connections or the Qt shell's notices first says so once, on one line,
// runs the hook (the saves still on their way to the disk), and ends the process with status 2,
// the status of "no usable X11 session". Never returns; any thread.
[[noreturn]] void endForLostSession(const std::string& displayName);
// Run before the process ends that way; set once, before the event loop starts.
void setBeforeLostSessionEnd(std::function<void()> hook);

class X11Display {
public:
    // Opens `name` (the DISPLAY variable when null). On failure gives nullptr and says why in
    // `reason`, in words a user can act on.
    static std::unique_ptr<X11Display> open(const char* name, std::string& reason);
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    Display* xlib() const { return display_; }
    xcb_connection_t* xcb() const { return connection_; }
    xcb_window_t root() const { return root_; }
    int screen() const { return screen_; }
    const std::string& name() const { return name_; }
    const Atoms& atoms() const { return atoms_; }

    // Runs `requests`, waits for the server to have handled them, and gives the first error
    // code one of them caused on this connection (0 for none).
    int trapErrors(const std::function<void()>& requests);
    // Errors on this connection that nobody trapped do not end the process (Xlib's default):
    // each kind (error and request) is said once on stderr, by name. Installed again after the
    // Qt shell has set its own handler, which is kept for every other display.
    void installErrorHandler();
    // Another connection of ours (the recording one): its errors are ignored too, until it is
    // closed.
    static void ignoreErrorsOf(Display* other);
    static void stopIgnoringErrorsOf(Display* other);

    // Native events, in the order the server sent them. Each handler gives true when it took
    // the event.
    using EventHandler = std::function<bool(XEvent&)>;
    void addEventHandler(EventHandler handler);
    // Reads what the socket holds and hands every queued event to the handlers. Also the place
    // to call after anything that may have read events into Xlib's queue during a round trip.
    void processPendingEvents();
    // processPendingEvents(), then `work` as if it were the handling of one more event.
    void processPendingEventsThen(const std::function<void()>& work);
    // True while an event is handed to the handlers (or `work` above runs): every event the
    // server sent before it has been handled.
    bool dispatching() const { return processing_; }

private:
    X11Display() = default;

    Display* display_ = nullptr;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    int screen_ = 0;
    std::string name_;
    Atoms atoms_;
    std::vector<EventHandler> handlers_;
    bool processing_ = false;
};

}  // namespace lumart::x11
