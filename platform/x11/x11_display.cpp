#include "platform/x11/x11_display.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>
#include <utility>

#include <unistd.h>

#include <X11/Xlib-xcb.h>

namespace lumart::x11 {

namespace {

// Xlib's error handler is one for the whole process; these route the errors of our display.
Display* gTrappedDisplay = nullptr;
std::vector<Display*> gQuietDisplays;  // other connections of ours, whose errors are ignored
// The first error code since the trap began; 0 can stand for none because X error codes start at
// 1.
int gTrappedError = 0;
bool gTrapping = false;
XErrorHandler gPreviousHandler = nullptr;

std::string gLostSessionDisplay;  // the name said when the server goes away
std::function<void()> gBeforeLostSessionEnd;

// An error nobody asked for, said once per kind with Xlib's names for the error and request.
void reportUnexpected(Display* display, const XErrorEvent& error) {
    // A BadWindow (3) from GetProperty (20) is keyed {3, 20, 0}: its repeats stay silent, while
    // the same error from another request gets a line of its own.
    static std::set<std::tuple<int, int, int>> said;
    if (!said.emplace(error.error_code, error.request_code, error.minor_code).second) return;
    char name[128] = "";
    // Both only read Xlib's tables and its error database: no request, as a handler must.
    XGetErrorText(display, error.error_code, name, sizeof name);
    std::string request;
    // Core requests have fixed opcodes below 128, which Xlib's database can name. Extension
    // opcodes are handed out by the server at run time, so those are shown as numbers.
    if (error.request_code < 128) {
        char text[128] = "";
        const std::string code = std::to_string(error.request_code);
        XGetErrorDatabaseText(display, "XRequest", code.c_str(), "", text, sizeof text);
        request = text[0] ? text : "request " + code;
    } else {
        request = "extension request " + std::to_string(error.request_code) + "." +
                  std::to_string(error.minor_code);
    }
    std::fprintf(stderr, "lumart-yon: unexpected X error on display %s: %s (error %d) from %s\n",
                 DisplayString(display), name, error.error_code, request.c_str());
}

int handleError(Display* display, XErrorEvent* error) {
    if (display == gTrappedDisplay) {
        if (gTrapping) {
            // Later errors in the same trap are swallowed, so the caller learns the one that came
            // first.
            if (gTrappedError == 0) gTrappedError = error->error_code;
        } else {
            reportUnexpected(display, *error);
        }
        return 0;
    }
    if (std::find(gQuietDisplays.begin(), gQuietDisplays.end(), display) != gQuietDisplays.end()) {
        return 0;
    }
    return gPreviousHandler ? gPreviousHandler(display, error) : 0;
}

// Xlib calls this when a connection of ours breaks; it must not return.
int handleIOError(Display* display) {
    endForLostSession(gLostSessionDisplay.empty() ? DisplayString(display) : gLostSessionDisplay);
}

std::string reasonFor(int code, const std::string& name) {
    switch (code) {
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "\"" + name + "\" is not a valid display name";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "display \"" + name + "\" has no such screen";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
            return "out of memory while connecting to display \"" + name + "\"";
        case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
        case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
            return "display \"" + name + "\" refused the connection";
        default:
            // The socket could not be reached, or the server refused us (authorisation).
            return "cannot connect to display \"" + name +
                   "\" (no X server there, or it refused this user)";
    }
}

struct AtomName {
    const char* name;
    // A pointer to member lets open() fill the struct from this table in one loop; a new atom
    // needs a field in Atoms and a row here.
    xcb_atom_t Atoms::*member;
};

constexpr AtomName kAtomNames[] = {
    {"_NET_SUPPORTING_WM_CHECK", &Atoms::netSupportingWmCheck},
    {"_NET_CLIENT_LIST", &Atoms::netClientList},
    {"_NET_CLIENT_LIST_STACKING", &Atoms::netClientListStacking},
    {"_NET_ACTIVE_WINDOW", &Atoms::netActiveWindow},
    {"_NET_CURRENT_DESKTOP", &Atoms::netCurrentDesktop},
    {"_NET_WM_DESKTOP", &Atoms::netWmDesktop},
    {"_NET_WM_PID", &Atoms::netWmPid},
    {"_NET_WM_STATE", &Atoms::netWmState},
    {"_NET_WM_STATE_HIDDEN", &Atoms::netWmStateHidden},
    {"_NET_WM_STATE_ABOVE", &Atoms::netWmStateAbove},
    {"_NET_WM_WINDOW_TYPE", &Atoms::netWmWindowType},
    {"_NET_WM_WINDOW_TYPE_DESKTOP", &Atoms::netWmWindowTypeDesktop},
    {"_NET_WM_WINDOW_TYPE_DOCK", &Atoms::netWmWindowTypeDock},
    {"_NET_WM_WINDOW_TYPE_TOOLBAR", &Atoms::netWmWindowTypeToolbar},
    {"_NET_WM_WINDOW_TYPE_MENU", &Atoms::netWmWindowTypeMenu},
    {"_NET_WM_WINDOW_TYPE_UTILITY", &Atoms::netWmWindowTypeUtility},
    {"_NET_WM_WINDOW_TYPE_SPLASH", &Atoms::netWmWindowTypeSplash},
    {"_NET_WM_WINDOW_TYPE_DIALOG", &Atoms::netWmWindowTypeDialog},
    {"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", &Atoms::netWmWindowTypeDropdownMenu},
    {"_NET_WM_WINDOW_TYPE_POPUP_MENU", &Atoms::netWmWindowTypePopupMenu},
    {"_NET_WM_WINDOW_TYPE_TOOLTIP", &Atoms::netWmWindowTypeTooltip},
    {"_NET_WM_WINDOW_TYPE_NOTIFICATION", &Atoms::netWmWindowTypeNotification},
    {"_NET_WM_WINDOW_TYPE_COMBO", &Atoms::netWmWindowTypeCombo},
    {"_NET_WM_WINDOW_TYPE_DND", &Atoms::netWmWindowTypeDnd},
    {"_NET_WM_WINDOW_TYPE_NORMAL", &Atoms::netWmWindowTypeNormal},
    {"_NET_WM_NAME", &Atoms::netWmName},
    {"UTF8_STRING", &Atoms::utf8String},
};

}  // namespace

void endForLostSession(const std::string& displayName) {
    static std::atomic<bool> ending{false};
    // exchange() gives the old value, so exactly one caller sees false and goes on, whichever
    // threads arrive together.
    if (ending.exchange(true)) {
        // Another connection noticed first and is ending the process; wait for it.
        for (;;)
            ::pause();
    }
    std::fprintf(stderr,
                 "lumart-yon: the X11 session on display %s has ended (its X server "
                 "went away)\n",
                 displayName.c_str());
    // _exit() flushes no stdio buffers and runs no destructors or atexit handlers, so the message
    // is pushed out here and work that must still finish belongs in the hook.
    std::fflush(stderr);
    if (gBeforeLostSessionEnd) gBeforeLostSessionEnd();
    ::_exit(2);
}

void setBeforeLostSessionEnd(std::function<void()> hook) {
    gBeforeLostSessionEnd = std::move(hook);
}

std::unique_ptr<X11Display> X11Display::open(const char* name, std::string& reason) {
    const char* displayName = name ? name : std::getenv("DISPLAY");
    const std::string shownName = displayName ? displayName : "";

    // A probe through XCB first: it says why a connection failed, where XOpenDisplay only
    // gives null (and may print lines of its own).
    int probeScreen = 0;
    xcb_connection_t* probe = xcb_connect(displayName, &probeScreen);
    // xcb_connect gives a connection object even on failure, so the error is asked for separately
    // and the object is released on both paths.
    if (const int code = xcb_connection_has_error(probe); code != 0) {
        xcb_disconnect(probe);
        reason = reasonFor(code, shownName);
        return nullptr;
    }
    xcb_disconnect(probe);

    Display* display = XOpenDisplay(displayName);
    if (!display) {
        // The probe got through but Xlib did not, so there is no specific code; this one takes the
        // general wording in reasonFor.
        reason = reasonFor(XCB_CONN_ERROR, shownName);
        return nullptr;
    }

    // The constructor is private, which rules out make_unique. Once display_ is set, the
    // destructor closes the connection.
    std::unique_ptr<X11Display> result(new X11Display);
    result->display_ = display;
    // This is Xlib's own connection underneath, not a second one: XCloseDisplay ends it, and it
    // must not be disconnected separately.
    result->connection_ = XGetXCBConnection(display);
    result->screen_ = DefaultScreen(display);
    result->root_ = static_cast<xcb_window_t>(RootWindow(display, result->screen_));
    result->name_ = DisplayString(display);
    gLostSessionDisplay = result->name_;
    XSetIOErrorHandler(&handleIOError);

    // All atoms in one round trip.
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const auto& atom : kAtomNames) {
        // The 0 (only_if_exists) makes the server create an atom nobody has used yet, so the value
        // stays right if a window manager starts later. Sending all requests before reading a
        // reply means one wait instead of 25.
        cookies.push_back(xcb_intern_atom(
            result->connection_, 0, static_cast<std::uint16_t>(std::strlen(atom.name)), atom.name));
    }
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        // Cookie i belongs to row i of kAtomNames. An atom whose reply fails stays XCB_ATOM_NONE.
        if (auto* reply = xcb_intern_atom_reply(result->connection_, cookies[i], nullptr)) {
            result->atoms_.*(kAtomNames[i].member) = reply->atom;
            std::free(reply);
        }
    }
    result->installErrorHandler();
    return result;
}

X11Display::~X11Display() {
    if (gTrappedDisplay == display_) gTrappedDisplay = nullptr;
    if (display_) XCloseDisplay(display_);
}

void X11Display::installErrorHandler() {
    const XErrorHandler previous = XSetErrorHandler(&handleError);
    // On a repeated call Xlib returns handleError itself; keeping that as the previous handler
    // would make it call itself without end for other displays.
    if (previous != &handleError) gPreviousHandler = previous;
    gTrappedDisplay = display_;
}

int X11Display::trapErrors(const std::function<void()>& requests) {
    // Another handler may have been set since the last call, and the trap only works while ours is
    // in place. `requests` must not call trapErrors itself: the inner call would clear the code
    // and end the trap.
    installErrorHandler();
    gTrapping = true;
    gTrappedError = 0;
    requests();
    // Errors arrive after the requests that caused them, so this round trip brings them in while
    // gTrapping is still set. False keeps the queued events.
    XSync(display_, False);
    gTrapping = false;
    return std::exchange(gTrappedError, 0);
}

void X11Display::ignoreErrorsOf(Display* other) { gQuietDisplays.push_back(other); }

void X11Display::stopIgnoringErrorsOf(Display* other) { std::erase(gQuietDisplays, other); }

void X11Display::addEventHandler(EventHandler handler) { handlers_.push_back(std::move(handler)); }

void X11Display::processPendingEvents() {
    // A handler's round trips may read more events into the queue; the outer loop takes them.
    if (processing_) return;
    processing_ = true;
    // XPending flushes our output and reads the socket without blocking, so XNextEvent is called
    // only when an event is already queued.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        // Handlers are asked in the order they were added, and the first to give true keeps the
        // event from the rest.
        for (auto& handler : handlers_) {
            if (handler(event)) break;
        }
    }
    processing_ = false;
}

void X11Display::processPendingEventsThen(const std::function<void()>& work) {
    // Called from inside a handler, the drain returns at once and the flag must still be true
    // afterwards for the outer loop; called from outside, it goes back to false.
    const bool nested = processing_;
    processPendingEvents();
    processing_ = true;
    work();
    processing_ = nested;
}

}  // namespace lumart::x11
