#include "platform/x11/event_tap.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include <sys/eventfd.h>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xproto.h>
#include <X11/keysym.h>

#include "platform/x11/diagnostics.h"
#include "platform/x11/event_pump.h"
#include "platform/x11/x11_display.h"

namespace lumart::x11 {

namespace {

// The modifier bit (Mod1...Mod5) that carries one of the keysyms, or 0.
unsigned modifierBitFor(Display* display, const XModifierKeymap* map,
                        std::initializer_list<KeySym> keysyms) {
    for (int modifier = Mod1MapIndex; modifier <= Mod5MapIndex; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
            if (code == 0) continue;
            const KeySym sym = XkbKeycodeToKeysym(display, code, 0, 0);
            for (KeySym wanted : keysyms) {
                if (sym == wanted) return 1u << modifier;
            }
        }
    }
    return 0;
}

}  // namespace

X11Input::X11Input(X11Display& display, EventPump& pump)
    : display_(display), pump_(pump), pointer_(display) {
    display_.addEventHandler([this](XEvent& event) { return dispatch(event); });
}

X11Input::~X11Input() {
    if (frontmostWatch_) pump_.unwatch(frontmostWatch_);
    if (frontmostWake_ >= 0) ::close(frontmostWake_);
}

void X11Input::nameFrontmostWith(std::function<std::optional<std::string>()> name) {
    frontmostName_ = std::move(name);
    if (frontmostWake_ >= 0) return;
    frontmostWake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (frontmostWake_ < 0) return;
    frontmostWatch_ = pump_.watch(frontmostWake_, [this] { tellFrontmost(); });
}

// From the pump, once the event that wrote the active window has been handled (the window list
// reads the new one then), on the main thread: also when the key reader's thread handled it while
// it decided a press under the core lock.
void X11Input::tellFrontmost() {
    if (!frontmostMayHaveChanged_) return;
    frontmostMayHaveChanged_ = false;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(frontmostWake_, &count, sizeof count);
    auto name = frontmostName_();
    if (frontmost_ && *frontmost_ == name) return;
    const bool first = !frontmost_;
    frontmost_ = std::move(name);
    if (first) return;  // each watch's core said what it wants as it made the watch
    for (X11ArrowWatch* watch : std::vector(watches_)) {
        if (std::find(watches_.begin(), watches_.end(), watch) != watches_.end()) {
            watch->frontmostChanged();
        }
    }
}

void X11Input::askAgainWhichArrows() {
    for (X11ArrowWatch* watch : std::vector(watches_)) {
        if (std::find(watches_.begin(), watches_.end(), watch) != watches_.end()) {
            watch->frontmostChanged();
        }
    }
}

bool X11Input::dispatch(XEvent& event) {
    // The key grabs, and so every frozen press, belong to each watch's key reader and its own
    // connection; this one only hears of keyboard map changes.
    for (X11ArrowWatch* watch : watches_) {
        if (watch->handleEvent(event)) return true;
    }
    return false;
}

void X11Input::activeWindowChanged() {
    for (X11ArrowWatch* watch : watches_)
        watch->focusMayHaveMoved();
    if (frontmostWake_ < 0) return;
    frontmostMayHaveChanged_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(frontmostWake_, &one, sizeof one);
}

void X11Input::statusMenuOpenChanged(bool open) {
    for (X11ArrowWatch* watch : watches_)
        watch->setMouseDownsExpected(open);
}

std::unique_ptr<ArrowWatch> X11Input::watchArrows(InputHandler& handler) {
    auto watch = std::make_unique<X11ArrowWatch>(*this, handler);
    if (!watch->start()) return nullptr;
    return watch;
}

std::optional<Point> X11Input::currentPointerLocation() {
    Window root = None;
    Window child = None;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display_.xlib(), display_.root(), &root, &child, &rootX, &rootY, &x, &y,
                       &mask)) {
        return std::nullopt;  // on another screen of the display
    }
    return Point{static_cast<double>(rootX), static_cast<double>(rootY)};
}

void X11Input::movePointer(Point point) { pointer_.moveTo(point); }

X11ArrowWatch::X11ArrowWatch(X11Input& input, InputHandler& handler)
    : input_(input), display_(input.display_), pump_(input.pump_), handler_(handler) {
    input_.watches_.push_back(this);
}

X11ArrowWatch::~X11ArrowWatch() {
    std::erase(input_.watches_, this);
    reader_.reset();  // its connection goes, and every grab with it
    stopRecording();
}

bool X11ArrowWatch::start() {
    readKeyboardMap();
    if (!grabKeys()) return false;
    int major = 0;
    int minor = 0;
    if (!XRecordQueryVersion(display_.xlib(), &major, &minor)) {
        ungrabKeys();
        return false;
    }
    // Nothing is recorded until the core says it needs left clicks.
    return true;
}

void X11ArrowWatch::watchLeftClicks(bool needed) {
    if (needed && !mouseDownsNeeded_ && recordDisplay_ && !delivering_) {
        // Recording since the menu opened: what has come so far came before the pick (the
        // press on the menu's item among it, which the server wrote here when it handled that
        // press, before the item's release), and is dropped.
        XRecordProcessReplies(recordDisplay_);
        recorded_.clear();
    }
    mouseDownsNeeded_ = needed;
    updateRecording();
}

void X11ArrowWatch::setMouseDownsExpected(bool expected) {
    mouseDownsExpected_ = expected;
    updateRecording();
}

bool X11ArrowWatch::recordsMouseDowns() const {
    return on_ && (mouseDownsNeeded_ || mouseDownsExpected_);
}

void X11ArrowWatch::updateRecording() {
    if (!recordsMouseDowns()) {
        stopRecording();
    } else if (!recordDisplay_ && !startRecording()) {
        // The server granted RECORD when the watch was made; without it now the awaited click
        // cannot be seen, and the user's next try asks again.
        std::fprintf(stderr, "lumart-yon: the X server would not record button presses\n");
    }
}

void X11ArrowWatch::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    updateRecording();
    if (on) {
        // The server may refuse now what it granted before; the keys then pass, as without a
        // watch, and the mouse side goes on.
        grabKeys();
    } else {
        ungrabKeys();
    }
}

bool X11ArrowWatch::isOn() { return on_ && grabbed_; }

void X11ArrowWatch::readKeyboardMap() {
    Display* display = display_.xlib();
    arrows_.left = XKeysymToKeycode(display, XK_Left);
    arrows_.right = XKeysymToKeycode(display, XK_Right);
    if (XModifierKeymap* map = XGetModifierMapping(display)) {
        modifiers_.alt = modifierBitFor(display, map, {XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R});
        modifiers_.super = modifierBitFor(display, map, {XK_Super_L, XK_Super_R});
        modifiers_.numLock = modifierBitFor(display, map, {XK_Num_Lock});
        XFreeModifiermap(map);
    }
}

KeyGrabs X11ArrowWatch::keyGrabs() const {
    KeyGrabs grabs;
    if (wanted_.left) grabs.keycodes.push_back(arrows_.left);
    if (wanted_.right) grabs.keycodes.push_back(arrows_.right);
    grabs.modifiers = {0u, LockMask, modifiers_.numLock, LockMask | modifiers_.numLock};
    return grabs;
}

void X11ArrowWatch::wantArrows(WantedArrows wanted) {
    if (wanted == wanted_) return;
    wanted_ = wanted;
    if (reader_) reader_->setGrabsNow(keyGrabs());
}

void X11ArrowWatch::frontmostChanged() {
    if (on_) handler_.handleEvent(FrontmostChanged{});
}

bool X11ArrowWatch::grabKeys() {
    if (grabbed_) return true;
    if (reader_) {
        grabbed_ = reader_->setGrabbing(true);
        if (!grabbed_) tellKeysHeldElsewhere();
        return grabbed_;
    }
    auto tell = input_.tell_ ? input_.tell_ : KeyReader::Tell(&tellUser);
    auto reader = std::make_unique<KeyReader>(
        pump_, [this](const GrabbedPress& press) { return decideKey(press); }, std::move(tell),
        input_.bound_);
    if (input_.coreLock_) reader->decideUnder(*input_.coreLock_, input_.afterWrite_);
    // Refused when another client holds one of the combinations on the root: a window manager
    // holding arrows this way means we cannot tap them.
    if (!reader->start(display_.name(), keyGrabs())) {
        tellKeysHeldElsewhere();
        return false;
    }
    reader_ = std::move(reader);
    grabbed_ = true;
    return true;
}

void X11ArrowWatch::tellKeysHeldElsewhere() {
    const std::string line =
        "another program holds the Left or Right arrow key (the X server refused the key grab); "
        "the arrows reach the windows untouched until it lets go and \"Erişilebilirlik iznini "
        "kontrol et\" is picked";
    if (input_.tell_) {
        input_.tell_(line);
    } else {
        tellUser(line);
    }
}

void X11ArrowWatch::ungrabKeys() {
    if (!grabbed_) return;
    grabbed_ = false;
    if (reader_) reader_->setGrabbing(false);
}

bool X11ArrowWatch::handleEvent(XEvent& event) {
    if (event.type == MappingNotify) {
        // A new keyboard map may move the arrows and the modifiers: grab them afresh.
        XRefreshKeyboardMapping(&event.xmapping);
        if (event.xmapping.request == MappingKeyboard ||
            event.xmapping.request == MappingModifier) {
            const KeyGrabs before = keyGrabs();
            readKeyboardMap();
            const KeyGrabs after = keyGrabs();
            // XTest's first key on some servers announces a map that changed nothing.
            if (reader_ &&
                (after.keycodes != before.keycodes || after.modifiers != before.modifiers)) {
                reader_->setGrabs(after);
            }
        }
    }
    return false;
}

// On the main thread while the reader waits, or on the reader's thread holding the core lock:
// the main connection's events first, so that the window list answers as of the press (the server
// wrote every event that came before the press before the press itself; events after it do not
// matter to it). Only the arrows are grabbed; a press of another key (a keyboard map that
// changed under the grab) goes on without asking.
KeyDecision X11ArrowWatch::decideKey(const GrabbedPress& press) {
    KeyDecision decision;
    if (!on_) return decision;
    display_.processPendingEventsThen([&] {
        // As of the press: a keyboard map change written before it has been read by now.
        const auto key = arrowKeyDown(press, arrows_, modifiers_);
        if (!key) return;
        const Decision answer = handler_.handleEvent(*key);
        if (!answer.click) return;
        decision.swallow = true;
        // Without XTest the arrow is swallowed all the same, and nothing clicks.
        if (input_.pointer_.available()) decision.inputs = leftClickAt(*answer.click);
    });
    return decision;
}

bool X11ArrowWatch::startRecording() {
    Display* control = display_.xlib();
    XRecordRange* range = XRecordAllocRange();
    if (!range) return false;
    range->device_events.first = ButtonPress;
    range->device_events.last = ButtonPress;
    XRecordClientSpec clients = XRecordAllClients;
    XRecordContext context = 0;
    const int error = display_.trapErrors(
        [&] { context = XRecordCreateContext(control, 0, &clients, 1, &range, 1); });
    XFree(range);
    if (context == 0 || error != 0) return false;

    // The recorded data comes on a connection that does nothing else.
    Display* data = XOpenDisplay(display_.name().c_str());
    if (!data) {
        XRecordFreeContext(control, context);
        return false;
    }
    X11Display::ignoreErrorsOf(data);
    // The call reads the server's first answer, StartOfData, before it returns (one round trip
    // on this connection): the server records from then on, so the click the user is asked for
    // next cannot slip by, and the prompt shows right after. The rest comes through the watch.
    if (!XRecordEnableContextAsync(data, context, &X11ArrowWatch::recordCallback,
                                   reinterpret_cast<XPointer>(this))) {
        X11Display::stopIgnoringErrorsOf(data);
        XCloseDisplay(data);
        XRecordFreeContext(control, context);
        return false;
    }
    recordDisplay_ = data;
    recordContext_ = context;
    recordWatch_ = pump_.watch(ConnectionNumber(data), [this] { processRecordedEvents(); });
    return true;
}

void X11ArrowWatch::stopRecording() {
    if (!recordDisplay_) return;
    pump_.unwatch(recordWatch_);
    Display* control = display_.xlib();
    XRecordDisableContext(control, recordContext_);
    XRecordFreeContext(control, recordContext_);
    XSync(control, False);
    X11Display::stopIgnoringErrorsOf(recordDisplay_);
    XCloseDisplay(recordDisplay_);
    recordDisplay_ = nullptr;
    recordContext_ = 0;
    recorded_.clear();
}

void X11ArrowWatch::recordCallback(XPointer closure, XRecordInterceptData* data) {
    auto* self = reinterpret_cast<X11ArrowWatch*>(closure);
    if (data->category == XRecordFromServer && data->data_len * 4 >= sizeof(xEvent)) {
        const auto* event = reinterpret_cast<const xEvent*>(data->data);
        if ((event->u.u.type & 0x7f) == ButtonPress && event->u.u.detail == Button1) {
            self->recorded_.push_back(
                {event->u.keyButtonPointer.rootX, event->u.keyButtonPointer.rootY});
        }
    }
    XRecordFreeData(data);
}

void X11ArrowWatch::processRecordedEvents() {
    // The callback may make Qt handle input of its own, which drains this connection again.
    if (!recordDisplay_ || delivering_) return;
    delivering_ = true;
    // Runs the callback above for what has arrived; the presses are handed on only afterwards,
    // outside Xlib's reply processing.
    XRecordProcessReplies(recordDisplay_);
    auto presses = std::exchange(recorded_, {});
    if (!mouseDownsNeeded_) presses.clear();  // recorded while only expected
    if (!presses.empty()) {
        // The press came on the recording connection; changes to windows made before it come on
        // the main one and may not have been read yet. One round trip brings them all in, so the
        // window list the handler asks for is as current as the press.
        XSync(display_.xlib(), False);
        display_.processPendingEvents();
    }
    for (const auto& press : presses) {
        // Observed, not held: a teaching click always goes on, whatever the handler answers.
        if (!on_) break;
        handler_.handleEvent(LeftMouseDown{
            Point{static_cast<double>(press.rootX), static_cast<double>(press.rootY)}});
    }
    delivering_ = false;
}

}  // namespace lumart::x11
