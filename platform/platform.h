// The OS-neutral services that profiles/, input/, hud/ and app/ call, and nothing else.
//
// The core decides; each backend (macos, x11, win32, sim) speaks its own desktop. Everything here
// is called on the main thread only (the one exception is said at InputHandler). Values cross
// this seam, never OS objects: a backend converts its native events and window records at its
// boundary, once, carries out the core's answers in its own way, and draws the status menu and
// the message panel from what the core says of them. What must be ended or cancelled (the watch
// over the arrows, a delayed run) reaches the core as a handle released by its destructor.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumart {

// ---------------------------------------------------------------------------------------------
// Geometry, in points (doubles), in one space, the display space: origin at the top-left corner
// of the main display, y growing downward. Window bounds, event locations, posted clicks and the
// message panel's place are in it (Quartz's global display space; root-window coordinates on
// X11; virtual-screen coordinates on Windows). A backend whose toolkit counts otherwise (the
// application kit's y grows upward) converts at its boundary.

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The rectangle functions behave as Quartz's do: a negative width or height is read as a
// rectangle that extends the other way, and width and height are magnitudes.
inline double rectWidth(const Rect& r) { return std::fabs(r.width); }
inline double rectHeight(const Rect& r) { return std::fabs(r.height); }
inline double rectMinX(const Rect& r) { return r.width < 0 ? r.x + r.width : r.x; }
inline double rectMinY(const Rect& r) { return r.height < 0 ? r.y + r.height : r.y; }
inline double rectMaxX(const Rect& r) { return rectMinX(r) + rectWidth(r); }
inline double rectMaxY(const Rect& r) { return rectMinY(r) + rectHeight(r); }
inline double rectMidX(const Rect& r) { return rectMinX(r) + 0.5 * rectWidth(r); }
// A point on the minimum edges is inside; one on the maximum edges is outside.
inline bool rectContainsPoint(const Rect& r, Point p) {
    return p.x >= rectMinX(r) && p.x < rectMaxX(r) && p.y >= rectMinY(r) && p.y < rectMaxY(r);
}

// ---------------------------------------------------------------------------------------------
// Input: the arrows the core answers, the teaching click, the pointer.
//
// A backend turns a native event into one of the core's own values, once, at its boundary, and
// hands it to the core's InputHandler; keys that are not arrows never reach it. The core answers
// an arrow with a Decision, and the backend carries it out in its own way: X11 lets go of the
// frozen keyboard and clicks in one write, Windows returns 1 from its hook and clicks with
// SendInput, macOS returns no event from its tap and posts the click from the main queue.

enum class Arrow { left, right };

// The modifiers held with a key, by what the user presses.
struct Modifiers {
    bool shift = false;
    bool control = false;
    bool option = false;   // Alt on X11 and Windows
    bool command = false;  // Super on X11, the Windows key on Windows
    bool any() const { return shift || control || option || command; }
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// An arrow key went down (a key-repeat of a held arrow is one more). Caps Lock, Num Lock, fn and
// the like are not modifiers here.
struct ArrowKeyDown {
    Arrow arrow = Arrow::left;
    Modifiers modifiers;
    // Where the pointer is as the key goes down, in display space; nothing when the OS does not
    // say. The pointer goes back there after the click that replaces the arrow.
    std::optional<Point> pointer;
};

// The left button went down at `location` (display space), while left clicks are watched. The
// click always goes on to whatever lies there.
struct LeftMouseDown {
    Point location;
};

// The system switched the watch off on its own: macOS does when an answer came too late, or
// while secure input is on.
struct WatchSwitchedOff {};

// Another application came to the front. Told only by a backend that takes just the arrows the
// core wants (X11's key grabs; a Wayland compositor's bindings): the core answers it by saying
// which arrows it wants.
struct FrontmostChanged {};

using InputEvent = std::variant<ArrowKeyDown, LeftMouseDown, WatchSwitchedOff, FrontmostChanged>;

// The core's answer: pass the event on untouched, or swallow it and click the left button at
// `click` (display space). Only an arrow is ever swallowed.
struct Decision {
    std::optional<Point> click;
    static Decision pass() { return {}; }
    static Decision clickAt(Point point) { return Decision{point}; }
    bool swallows() const { return click.has_value(); }
    friend bool operator==(const Decision&, const Decision&) = default;
};

// The core's side of the watch. Called on the main thread, or on a thread of the backend's that
// holds the core for the main thread while it sleeps (the X11 key reader); never on two at once.
class InputHandler {
public:
    virtual ~InputHandler() = default;
    virtual Decision handleEvent(const InputEvent& event) = 0;
};

// Which bare arrows the core would turn into clicks in the frontmost application now.
struct WantedArrows {
    bool left = false;
    bool right = false;
    friend bool operator==(const WantedArrows&, const WantedArrows&) = default;
};

// The watch over the arrows, as the OS keeps it (a session event tap, key grabs, a low-level
// keyboard hook). Destroying the handle ends the watch.
class ArrowWatch {
public:
    virtual ~ArrowWatch() = default;
    // Switches the watch off (nothing is held for the agent, nothing reaches the core) or on.
    virtual void setOn(bool on) = 0;
    // Whether arrows reach the core now. Still false right after setOn(true), it means the OS no
    // longer honours this watch (macOS may keep a tap made before the Accessibility permission
    // was taken away switched off; on X11 another client may have taken the arrows' grab): the
    // core then drops the watch and makes a new one.
    virtual bool isOn() = 0;
    // Whether the core needs left mouse-downs now: only while a teaching click is awaited. A
    // watch starts with them not needed. A backend may stop delivering them while they are not
    // needed (X11: watching the button presses makes every click of the desktop slower) or go on
    // (macOS: the tap's mask is fixed when it is made); the core passes one it does not need.
    virtual void watchLeftClicks(bool needed) = 0;
    // Which arrows the core wants for the frontmost application, told at each change (a
    // FrontmostChanged, a teaching, the switch, a change of the stored table). A backend that
    // takes keys before they arrive (X11's grabs) takes just these; one that watches every arrow
    // and lets the core decide ignores it.
    virtual void wantArrows(WantedArrows wanted) = 0;
};

class Input {
public:
    virtual ~Input() = default;
    // A watch that hands `handler` every arrow key-down, switched on; nullptr when the OS
    // refuses one (no trust, or on X11 a key grab held by another client): the caller then has
    // none and may try again later.
    virtual std::unique_ptr<ArrowWatch> watchArrows(InputHandler& handler) = 0;
    // Where the pointer is now, in display space, or nothing when the OS does not say. Asked
    // before the pointer is put back after a click: a pointer the user has moved since then is
    // left where they put it. Not on the path of a key.
    virtual std::optional<Point> currentPointerLocation() = 0;
    // Moves the pointer to `point` as if the user had moved the mouse there: the windows it
    // leaves and enters hear of it (a button's hover and tooltip end). macOS: a mouse-moved
    // event, not a warp, which tells no window and holds the user's own mouse still for a moment;
    // X11: an XTest motion; Windows: SendInput with an absolute move over the virtual desktop.
    virtual void movePointer(Point point) = 0;
};

// ---------------------------------------------------------------------------------------------
// The window list (Quartz Window Services; EWMH on X11).

// One entry of the window list. Each field is absent when the OS gave it no value or a value of
// the wrong kind; `bounds` is present only when all four of X, Y, Width and Height are numbers.
struct WindowInfo {
    std::optional<std::int32_t> ownerPID;
    std::optional<std::int64_t> layer;  // 0 = normal windows; others are panels, docks, menus...
    std::optional<Rect> bounds;         // display space
    std::optional<std::string> ownerName;
    // Clicks on it land on whatever lies beneath, as if it were not there: a window made
    // transparent to the mouse (the agent's own message panel is one). macOS: a window of the
    // agent's own that ignores mouse events; X11: a window whose input shape is empty.
    bool letsClicksThrough = false;
    // The agent's clicks never reach it and the agent may not hear keys aimed at it: on Windows,
    // a window of an elevated process while the agent is not (the system drops input sent from
    // below into it). False on the other desktops.
    bool refusesInput = false;
    // Display-space units per unit the window's program draws in: 1.5 for a window a program
    // draws at 150 % (on Windows, GetDpiForWindow / 96: display space there is physical pixels,
    // and a window moved to a monitor of another scale is drawn anew at that scale). Taught
    // offsets are kept in the program's units, so a button is found again on any monitor. 1 on
    // the other desktops, whose display space is in points already.
    double scale = 1;
};

class WindowServices {
public:
    virtual ~WindowServices() = default;
    // The windows now on screen (not minimised, hidden or on another desktop), front to back,
    // without desktop icons or backdrop; nothing when the OS gives no list (or one of the wrong
    // shape).
    virtual std::optional<std::vector<WindowInfo>> windowsFrontToBack() = 0;
    // The monitors' rectangles in display space, whole (menu bar, docks and panels included), in
    // no particular order; nothing when the OS does not say. A point outside every one of them is
    // on no screen: a click posted there would land wherever the OS clamps the pointer. Asked
    // while an arrow is decided and the key is held, so a backend answers from what it keeps
    // current, not with a round trip of its own where it can help it. macOS: CGDisplayBounds of
    // the active displays; X11: the RandR monitors, else the root window; Windows:
    // EnumDisplayMonitors, in physical pixels.
    virtual std::optional<std::vector<Rect>> monitorAreas() = 0;
};

// ---------------------------------------------------------------------------------------------
// Trust: what the system lets the agent see and do with input. A desktop without such
// permissions (X11, Windows) grants all of them and never has secure input on.

class Trust {
public:
    virtual ~Trust() = default;
    // Accessibility: the permission to watch input and act on it (macOS's Accessibility list).
    virtual bool isProcessTrusted() = 0;
    // With `prompt`, an untrusted process makes the system show its own prompt.
    virtual bool isProcessTrustedWithOptions(bool prompt) = 0;
    // Input Monitoring: whether the system lets the agent listen to key events (macOS 10.15 on,
    // CGPreflightListenEventAccess); with `prompt`, when it does not, the system asks the user
    // in its own way (CGRequestListenEventAccess), once for each signature of the app.
    virtual bool mayListenToEvents(bool prompt) = 0;
    // Whether the system lets the agent post events (CGPreflightPostEventAccess, granted on a
    // Mac with Accessibility); with `prompt`, when it does not, the system's own request
    // (CGRequestPostEventAccess).
    virtual bool mayPostEvents(bool prompt) = 0;
    // Whether some program has secure input on now (a password field, a terminal's secure
    // keyboard entry): no key reaches any watch while it is (IsSecureEventInputEnabled).
    virtual bool isSecureInputOn() = 0;
};

// ---------------------------------------------------------------------------------------------
// Workspace and processes.

using ProcessID = std::int32_t;

// Whether the keyboard focus of an application is in a field the user types into (an entry, a
// page-number box, a search field, a terminal): an arrow there moves the text cursor, so the
// core lets it go on. Unknown where the backend cannot tell (no accessibility bus, a toolkit
// that is not on it, a desktop with no way to ask): the arrow is decided as if it were not.
enum class TextInputFocus { unknown, no, yes };

struct RunningApplication {
    ProcessID processIdentifier = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localizedName;
};

class Workspace {
public:
    virtual ~Workspace() = default;
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    virtual std::optional<RunningApplication> runningApplication(ProcessID pid) = 0;
    // The agent's own process identifier.
    virtual ProcessID currentProcessIdentifier() = 0;
    // Whether the application waits for input with none of it unread: it has taken every event
    // posted to it so far (a click, say). True when the OS cannot tell, or the process is gone.
    // Linux: its main thread sleeps (state S in /proc); Windows: WaitForInputIdle with no wait;
    // macOS cannot tell.
    virtual bool isWaitingForInput(ProcessID pid) = 0;
    // Whether the focus of the application `pid` is in a text input now. Asked while an arrow
    // is decided and the key is held, and again when the core says which arrows it wants: a
    // backend answers from what it keeps current, never with a call into the application, which
    // may be frozen. Unknown when what it keeps is about another application, or nothing. A
    // backend whose answer for the frontmost application changes tells the core with a
    // FrontmostChanged where it takes only the arrows the core wants. Linux: the AT-SPI focus
    // events of the accessibility bus; macOS: an AXObserver's focus notifications on the
    // frontmost application; Windows: UI Automation's focus events, else the windows' own
    // focus events for standard edit boxes and a blinking caret.
    virtual TextInputFocus textInputFocus(ProcessID pid) = 0;
    // The site of the web page the browser `pid` shows in its active tab: the host of the
    // page's address in lower case, without a leading "www." (a folder for a file's address),
    // or the stable part of the window's title where no address is told. Nothing when `pid` is
    // no browser, shows no page, or the backend cannot tell. Asked while an arrow is decided
    // and the key is held, only for an application that has a profile of one site: a backend
    // answers from what it keeps current, as for textInputFocus, never with a call into the
    // browser, and tells the core with a FrontmostChanged when the answer for the frontmost
    // application changes (a tab switch, a link followed) where it takes only the arrows the
    // core wants. Linux (X11 and Wayland): the address of the active document on the
    // accessibility bus (on X11, else the window's title); macOS:
    // the AXURL of the web area in the browser's focused window; Windows: the address of UI
    // Automation's page document, else the title (the hook sees every arrow: no FrontmostChanged
    // is due).
    virtual std::optional<std::string> pageSite(ProcessID pid) = 0;
};

// ---------------------------------------------------------------------------------------------
// The main queue: blocks run on the main thread after the code that queued them has returned.

class WorkItem {
public:
    // Releasing the handle does not cancel the scheduled block.
    virtual ~WorkItem() = default;
    // The block will not run. Cancelling an item that has already run does nothing.
    virtual void cancel() = 0;
};

class MainQueue {
public:
    virtual ~MainQueue() = default;
    virtual void async(std::function<void()> block) = 0;
    // Runs the block once, `seconds` from now, unless the returned item is cancelled first.
    virtual std::unique_ptr<WorkItem> scheduleAfter(double seconds,
                                                    std::function<void()> block) = 0;
};

// ---------------------------------------------------------------------------------------------
// Preferences: a data value (raw bytes, not necessarily text) under a key.

class Preferences {
public:
    virtual ~Preferences() = default;
    // The bytes stored under the key, or nothing when there is none, when the stored value is
    // not a data value, or when it cannot be read. Once setData has taken a value, this gives
    // that value, even while a backend is still carrying it to the disk.
    virtual std::optional<std::string> dataForKey(std::string_view key) = 0;
    // Replaces the value under the key whole. False when it could not be stored; the previous
    // value is then left as it was.
    virtual bool setData(std::string_view key, std::string_view bytes) = 0;
    // Keeps `bytes`, a value of the key that the core could not read, beside the key under a
    // name of its own that says so (the key, ".unreadable-" and the date and time), replacing
    // nothing, before the core writes a new value under the key. Says on standard error where
    // the copy is, in full. Gives the name the user finds it under (a file's name beside the
    // stored one, another key of the same preferences), or nothing, after saying why on
    // standard error, when the copy could not be made.
    virtual std::optional<std::string> keepUnreadable(std::string_view key,
                                                      std::string_view bytes) = 0;
};

// ---------------------------------------------------------------------------------------------
// The status menu: the agent's icon where the desktop keeps such icons (the menu bar, a system
// tray, the notification area) and the menu it opens. The core describes the menu as a model;
// each backend draws it with its own toolkit and tells the core when it opens and what is
// picked.

enum class MenuAction {
    learnNext,
    learnPrevious,
    toggleEnabled,
    removeCurrentProfile,
    checkPermission,
    quit,
};

// One entry of the menu as the user sees it. A separator has no title and no action; an entry
// without an action (the status line) is drawn greyed out whatever `enabled` says.
struct MenuEntry {
    std::string title;
    std::optional<MenuAction> action;
    bool enabled = true;
    bool separator = false;
    // One letter: the entry's shortcut with the platform's usual modifier (Command on a Mac,
    // Control elsewhere); empty for none.
    std::string keyEquivalent;
    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

// The whole menu, top to bottom.
struct MenuModel {
    std::vector<MenuEntry> entries;
    friend bool operator==(const MenuModel&, const MenuModel&) = default;
};

// What the user does with the menu, told on the main thread.
class MenuEvents {
public:
    virtual ~MenuEvents() = default;
    // The menu is about to be drawn: gives the model to draw it from, as things stand now.
    virtual MenuModel menuWillOpen() = 0;
    // An enabled entry with an action was picked.
    virtual void menuPicked(MenuAction action) = 0;
};

class StatusMenu {
public:
    virtual ~StatusMenu() = default;
    // Puts the agent's icon, a book named `name` (its accessible name; on X11 and Windows its
    // tooltip too), where the desktop keeps such icons, with a menu drawn from `model`; from
    // then on `events` hears of each opening and each pick, until the program ends. Called once,
    // at launch. False when the system gives no place for the icon at all, which the core
    // treats as a fatal internal error; a desktop that merely has no tray yet is no such failure
    // (the icon appears when one starts).
    virtual bool show(std::string_view name, const MenuModel& model, MenuEvents& events) = 0;
};

// ---------------------------------------------------------------------------------------------
// The message panel: one dark panel with one or two lines of white text, centred, that
// floats above ordinary windows (on every desktop and beside full-screen windows too), lets
// clicks through to whatever lies beneath and never takes the focus. The core chooses its text,
// its place and when it hides; the backend draws it.

class MessagePanel {
public:
    virtual ~MessagePanel() = default;
    // The area the core places the panel in, in display space: the main screen less the menu
    // bar and the Dock on a Mac; the work area of the monitor that holds the active window (else
    // the pointer's) less docks and panels elsewhere; nothing when there is no screen.
    virtual std::optional<Rect> placementArea() = 0;
    // Shows `text` in the panel, in front of other windows, without activating the agent; at
    // `frame` (display space), or where it last was when the core has no place for it. The panel
    // is always kMessagePanelWidth x kMessagePanelHeight.
    virtual void show(std::string_view text, std::optional<Rect> frame) = 0;
    virtual void hide() = 0;
};

inline constexpr double kMessagePanelWidth = 440;
inline constexpr double kMessagePanelHeight = 72;

// ---------------------------------------------------------------------------------------------
// The application: its delegate and event loop, the modal alert, quitting.

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() = 0;
};

struct AlertContent {
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttonTitles;
};

class Application {
public:
    virtual ~Application() = default;
    virtual void setDelegate(ApplicationDelegate* delegate) = 0;
    // Runs the event loop; does not return while the program runs.
    virtual void run() = 0;
    // Runs the alert modally, with the agent brought to the front so that it is seen; returns
    // when the user dismisses it, with the index of the button.
    virtual int runModalAlert(const AlertContent& alert) = 0;
    virtual void terminate() = 0;
};

// ---------------------------------------------------------------------------------------------
// The decision log: a debug switch of a backend. For each arrow key-down the handler sees, one
// line in the core's words says why the key passed or where it clicked. No other key is ever
// told. Without a log (the normal run) nothing is composed.

class DecisionLog {
public:
    virtual ~DecisionLog() = default;
    virtual void log(std::string_view line) = 0;
};

// ---------------------------------------------------------------------------------------------

// The services of one backend, handed to the core by reference. The backend outlives the core.
struct Platform {
    Input& input;
    WindowServices& windows;
    Trust& trust;
    Workspace& workspace;
    MainQueue& mainQueue;
    Preferences& preferences;
    StatusMenu& statusMenu;
    MessagePanel& messagePanel;
    Application& application;
    DecisionLog* decisionLog = nullptr;  // none unless the backend was asked for one
};

}  // namespace lumart
