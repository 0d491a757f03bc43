#include "platform/x11/key_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include "platform/x11/core_lock.h"
#include "platform/x11/event_pump.h"

namespace lumart::x11 {

namespace {

// How often the reader looks again at the client list and at whether the root is free: the
// root's property changes are not watched, since a window manager writes some of them at every
// click, and each would wake this thread while the server delivers the click.
constexpr std::chrono::milliseconds kLookAgain{1000};

// What the reader hears of each grabbed client: that it is destroyed or moves into a frame.
constexpr std::uint32_t kClientEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;

// Frees an XCB reply or error on every path out.
template <class T>
struct Owned {
    T* value = nullptr;
    explicit Owned(T* v) : value(v) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { std::free(value); }
    T* operator->() const { return value; }
    explicit operator bool() const { return value != nullptr; }
};

void signal(int eventFd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(eventFd, &one, sizeof one);
}

void clear(int eventFd) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(eventFd, &count, sizeof count);
}

}  // namespace

KeyReader::KeyReader(EventPump& pump, Decide decide, Tell tell, std::chrono::milliseconds bound)
    : pump_(pump), decide_(std::move(decide)), tell_(std::move(tell)), bound_(bound) {}

KeyReader::~KeyReader() {
    if (thread_.joinable()) {
        Command quit;
        quit.quit = true;
        send(quit);  // a press waiting for an answer gives up at once
        thread_.join();
    }
    if (pumpWatch_) pump_.unwatch(pumpWatch_);
    if (c_) xcb_disconnect(c_);
    if (wakeMain_ >= 0) ::close(wakeMain_);
    if (wakeReader_ >= 0) ::close(wakeReader_);
}

bool KeyReader::start(const std::string& displayName, KeyGrabs grabs) {
    int screenNumber = 0;
    c_ = xcb_connect(displayName.c_str(), &screenNumber);
    if (xcb_connection_has_error(c_)) return false;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) return false;
    root_ = screens.data->root;
    grabs_ = std::move(grabs);

    // XInput 2 for the fast grab; without it every arrow goes through the clients' grabs.
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c_, &xcb_input_id);
    if (xinput && xinput->present) {
        Owned version(
            xcb_input_xi_query_version_reply(c_, xcb_input_xi_query_version(c_, 2, 2), nullptr));
        if (version && version->major_version >= 2) {
            xinputOpcode_ = xinput->major_opcode;
            xinputFirstEvent_ = xinput->first_event;
        }
    }
    if (xinputOpcode_ != 0) {
        Owned devices(xcb_input_xi_query_device_reply(
            c_, xcb_input_xi_query_device(c_, XCB_INPUT_DEVICE_ALL), nullptr));
        if (devices) {
            for (auto it = xcb_input_xi_query_device_infos_iterator(devices.value); it.rem;
                 xcb_input_xi_device_info_next(&it)) {
                if (it.data->type == XCB_INPUT_DEVICE_TYPE_MASTER_KEYBOARD) {
                    coreKeyboards_.push_back(it.data->deviceid);
                }
                // Xephyr (21.1 at least) dies of a slave keyboard floating and coming back,
                // which is what the fast grab does to the device at every arrow it takes; its
                // own devices give it away. There the windows' grabs take every arrow.
                const std::string name(xcb_input_xi_device_info_name(it.data),
                                       xcb_input_xi_device_info_name_length(it.data));
                if (name.rfind("Xephyr ", 0) == 0) floatingIsUnsafe_ = true;
            }
        }
    }

    const char* name = "_NET_CLIENT_LIST";
    Owned atom(xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    if (atom) clientListAtom_ = atom->atom;

    // Top-level windows made from now on are seen before the grabs are placed, so that none is
    // missed between the two.
    const std::uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &rootMask);
    grabbing_ = true;
    if (!grabRoot()) {
        grabbing_ = false;
        return false;
    }
    lookForDeviceGrabs();
    readClientList();
    focusDirty_ = true;
    updateRootGrab();
    xcb_flush(c_);

    wakeMain_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    wakeReader_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeMain_ < 0 || wakeReader_ < 0) return false;
    pumpWatch_ = pump_.watch(wakeMain_, [this] { serveOnMainThread(); });
    thread_ = std::thread([this] { run(); });
    return true;
}

// ----- the main thread's side -----------------------------------------------------------------

std::uint64_t KeyReader::send(Command command) {
    std::uint64_t mine = 0;
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(std::move(command));
        mine = ++commandsSent_;
        signal(wakeReader_);
    }
    // A press waiting for the main thread, or for the core lock it holds, is passed at once (see
    // answerPress): the main thread may be about to wait for this command.
    commandQueued();
    return mine;
}

void KeyReader::commandQueued() {
    commandsWaiting_.fetch_add(1);
    changed_.notify_all();
    if (coreLock_) coreLock_->wake();
}

bool KeyReader::setGrabbing(bool grabbing) {
    if (!thread_.joinable()) return false;
    Command command;
    command.grabbing = grabbing;
    if (std::this_thread::get_id() == thread_.get_id()) {
        // From a decision on the reader thread itself: nobody else could carry it out.
        apply(command);
        return lastGrabResult_;
    }
    const std::uint64_t mine = send(command);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return commandsDone_ >= mine || readerGone_; });
    return !readerGone_ && lastGrabResult_;
}

void KeyReader::setGrabs(KeyGrabs grabs) {
    if (!thread_.joinable()) return;
    Command command;
    command.grabs = std::move(grabs);
    send(std::move(command));
}

void KeyReader::setGrabsNow(KeyGrabs grabs) {
    if (!thread_.joinable()) return;
    Command command;
    command.grabs = std::move(grabs);
    if (std::this_thread::get_id() == thread_.get_id()) {
        apply(command);
        return;
    }
    const std::uint64_t mine = send(std::move(command));
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return commandsDone_ >= mine || readerGone_; });
}

void KeyReader::focusMayHaveMoved() {
    if (wakeReader_ < 0) return;
    focusMoved_.store(true);
    signal(wakeReader_);
}

void KeyReader::serveOnMainThread() {
    // The pump drains every watch each time the loop is about to block: only a press that is
    // waiting costs a system call here.
    if (!pressWaiting_.exchange(false)) return;
    clear(wakeMain_);
    std::uint64_t id = 0;
    GrabbedPress press;
    {
        std::lock_guard lock(mutex_);
        if (!press_) return;  // given up already
        id = pressId_;
        press = *press_;
    }
    KeyDecision decision = decide_(press);
    std::lock_guard lock(mutex_);
    if (press_ && pressId_ == id) {
        answer_ = std::move(decision);
        changed_.notify_all();
    }
}

// ----- the reader thread ----------------------------------------------------------------------

void KeyReader::run() {
    runLoop();
    if (!xcb_connection_has_error(c_)) checkHeldKeys(true);
    // The display went away, or the main thread asked to stop: nobody waits for this thread now.
    std::lock_guard lock(mutex_);
    readerGone_ = true;
    changed_.notify_all();
}

void KeyReader::runLoop() {
    const int xFd = xcb_get_file_descriptor(c_);
    auto lookAgainAt = std::chrono::steady_clock::now() + kLookAgain;
    for (;;) {
        // Events already read off the socket first: poll() would not see them.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            handle(event);
            std::free(event);
        }
        updateRootGrab();
        xcb_flush(c_);
        if (xcb_connection_has_error(c_)) return;  // the display went away

        const auto now = std::chrono::steady_clock::now();
        if (now >= lookAgainAt) {
            lookAgainAt = now + kLookAgain;
            if (grabbing_) readClientList();
            checkRootIsFree();
            if (awaitingRelease_) checkArrowsUp();
            checkHeldKeys(false);
            continue;
        }
        // The round trips above may have read events off the socket into XCB's queue, where
        // poll() cannot see them: a press left there would keep the keyboard frozen.
        if (xcb_generic_event_t* queued = xcb_poll_for_queued_event(c_)) {
            handle(queued);
            std::free(queued);
            continue;
        }
        pollfd fds[2] = {{xFd, POLLIN, 0}, {wakeReader_, POLLIN, 0}};
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(lookAgainAt - now).count();
        if (::poll(fds, 2, static_cast<int>(wait)) <= 0) continue;
        if (fds[1].revents & POLLIN) {
            clear(wakeReader_);
            if (focusMoved_.exchange(false)) focusDirty_ = true;
            std::vector<Command> commands;
            {
                std::lock_guard lock(mutex_);
                commands = std::exchange(commands_, {});
                commandsWaiting_.fetch_sub(static_cast<int>(commands.size()));
            }
            if (commands.empty()) continue;
            bool quit = false;
            for (const auto& command : commands) {
                apply(command);
                quit = quit || command.quit;
            }
            // A round trip before the commands count as done: the server then has taken every
            // grab and ungrab they sent, so a key another client types after setGrabbing()
            // returns meets the grabs as they are now, not as they were.
            Owned synced(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
            {
                std::lock_guard lock(mutex_);
                commandsDone_ += commands.size();
                changed_.notify_all();
            }
            if (quit) return;
        }
    }
}

void KeyReader::apply(const Command& command) {
    if (command.grabs) {
        const bool was = grabbing_;
        ungrabAll();
        grabs_ = *command.grabs;
        if (was) grabAll();
    }
    if (command.grabbing) {
        if (*command.grabbing && !grabbing_) {
            grabAll();
        } else if (!*command.grabbing && grabbing_) {
            ungrabAll();
        }
        std::lock_guard lock(mutex_);
        lastGrabResult_ = grabbing_ == *command.grabbing;
    }
}

void KeyReader::handle(xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
        case 0:
            // An error of a request sent unchecked: mostly a grab, ungrab or selection on a
            // window that was destroyed meanwhile, which needs nothing more.
            break;
        case XCB_KEY_PRESS: {
            const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            origin_ = {false, 0, key->event == root_ ? xcb_window_t{XCB_WINDOW_NONE} : key->event,
                       key->detail};
            if (handOnKey_ != 0 && key->detail == handOnKey_ &&
                event->full_sequence - handOnFirst_ <= handOnLast_ - handOnFirst_) {
                // The press handOn() typed again, decided already: it goes on.
                handOnKey_ = 0;
                xcb_allow_events(c_, XCB_ALLOW_REPLAY_KEYBOARD, XCB_CURRENT_TIME);
                decided(origin_.client, false, false);
                xcb_flush(c_);
                break;
            }
            answerPress({key->detail, key->state, key->root_x, key->root_y});
            break;
        }
        case XCB_GE_GENERIC: {
            const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if (xinputOpcode_ == 0 || generic->extension != xinputOpcode_) break;
            if (generic->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
                const auto* raw = reinterpret_cast<xcb_input_raw_key_release_event_t*>(event);
                if (!holds_.empty())
                    heldKeyReleased(raw->detail, raw->deviceid, event->full_sequence);
                const auto& keys = grabs_.keycodes;
                if (awaitingRelease_ &&
                    std::find(keys.begin(), keys.end(), raw->detail) != keys.end() &&
                    std::find(coreKeyboards_.begin(), coreKeyboards_.end(), raw->deviceid) !=
                        coreKeyboards_.end()) {
                    awaitRelease(false);
                    updateFastGrab();
                }
                break;
            }
            if (generic->event_type != XCB_INPUT_KEY_PRESS &&
                generic->event_type != XCB_INPUT_KEY_RELEASE) {
                break;
            }
            const auto* key = reinterpret_cast<xcb_input_key_press_event_t*>(event);
            const auto& owned = grabs_.keycodes;
            if (std::find(owned.begin(), owned.end(), key->detail) == owned.end()) {
                // A key the device had queued while the fast grab froze it, handed to this
                // client by the thaw before the ungrab (see thawAndUngrab()): typed again.
                giveBack(key->detail, key->deviceid, generic->event_type == XCB_INPUT_KEY_PRESS);
                xcb_flush(c_);
                break;
            }
            // An arrow's release the thaw handed here: the arrow was ours.
            if (generic->event_type == XCB_INPUT_KEY_RELEASE) break;
            // The fast grab's press: its device is frozen until it is answered.
            if ((key->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) &&
                std::find(coreKeyboards_.begin(), coreKeyboards_.end(), key->deviceid) !=
                    coreKeyboards_.end()) {
                // A core keyboard that had the arrow's press (a client's grab took it, and the
                // focus then came to a turning window with the arrow still down) repeats it on its
                // own once the device floats, beside the device's own repeats, which are turned
                // already. Let go, unused.
                xcb_input_xi_ungrab_device(c_, XCB_CURRENT_TIME, key->deviceid);
                xcb_flush(c_);
                break;
            }
            origin_ = {true, key->deviceid, XCB_WINDOW_NONE, key->detail};
            if (othersGrab_) {
                // Another client had the keyboard (a menu, a screen lock) before the fast grab
                // was let go: the key is theirs.
                handOn(key->detail, key->deviceid);
                xcb_flush(c_);
                break;
            }
            answerPress(
                {key->detail, key->mods.effective & 0xffu, key->root_x >> 16, key->root_y >> 16});
            break;
        }
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT: {
            const auto* focus = reinterpret_cast<xcb_focus_in_event_t*>(event);
            if (focus->event != focusWatched_) break;
            const bool in = (event->response_type & 0x7f) == XCB_FOCUS_IN;
            if (focus->mode == XCB_NOTIFY_MODE_GRAB) {
                // A keyboard grab activated: the window's own (ours, on the client) moves the
                // focus out and back in to it; another client's moves it out to its own window.
                othersGrab_ = !in;
            } else if (focus->mode == XCB_NOTIFY_MODE_UNGRAB && in) {
                othersGrab_ = false;
            }
            updateFastGrab();
            break;
        }
        case XCB_CREATE_NOTIFY: {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (grabbing_ && listed_ && created->parent == root_ && !created->override_redirect) {
                grabWindow(created->window);
            }
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* moved = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            if (!grabbing_ || !listed_ || moved->parent == root_) break;
            // A client moved into a frame: the frame's own grab would win over the client's, and
            // make every arrow a focus change again.
            if (grabbed_.count(moved->parent)) ungrabWindow(moved->parent);
            if (!moved->override_redirect && !grabbed_.count(moved->window)) {
                grabWindow(moved->window);
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* gone = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            turning_.erase(gone->window);
            if (grabbed_.erase(gone->window)) focusDirty_ = true;
            break;
        }
        default:
            break;
    }
}

void KeyReader::answerPress(const GrabbedPress& press) {
    const bool inTime = coreLock_ && coreLock_->inUse() ? decideHere(press) : askMainThread(press);
    if (!inTime && !toldTooSlow_) {
        toldTooSlow_ = true;
        tell_("the agent was busy and did not answer an arrow key within " +
              std::to_string(bound_.count()) + " ms; such keys go on to the window unchanged");
    }
}

// The press decided on this thread, under the core lock, and its answer written before the lock
// goes: a decision may have queued work for the main thread, which runs only after it. False when
// the lock could not be had within the bound; the key has gone on then.
bool KeyReader::decideHere(const GrabbedPress& press) {
    const auto deadline = std::chrono::steady_clock::now() + bound_;
    // A command means the main thread, which holds the lock, waits for this thread.
    if (!coreLock_->lockBefore(deadline, [this] { return commandsWaiting_.load() > 0; })) {
        write(std::nullopt);
        return commandsWaiting_.load() > 0;
    }
    write(decide_(press));
    if (afterWrite_) afterWrite_();
    coreLock_->unlock();
    return true;
}

// The press decided by the main thread, and its answer written. False when no answer came within
// the bound; the key has gone on then.
bool KeyReader::askMainThread(const GrabbedPress& press) {
    std::optional<KeyDecision> decision;
    bool answered = false;
    {
        std::unique_lock lock(mutex_);
        ++pressId_;
        press_ = press;
        answer_.reset();
        pressWaiting_.store(true);
        signal(wakeMain_);
        // A command means the main thread waits for this thread: it cannot answer, and the key
        // goes on.
        answered = changed_.wait_for(lock, bound_,
                                     [&] { return answer_.has_value() || !commands_.empty(); });
        decision = std::exchange(answer_, std::nullopt);
        press_.reset();  // a later answer finds nothing to answer
    }
    write(decision);
    return answered;
}

void KeyReader::write(const std::optional<KeyDecision>& decision) {
    const bool swallow = decision && decision->swallow;
    bool fastGrabFirst = false;  // decided() ran before the click
    inWrite_ = true;
    if (swallow) {
        // Letting go of the grab thaws the keyboard too; keys typed while it was frozen then go
        // to the focused window. Thawing first (AsyncKeyboard) would hand them to this grab, and
        // they would be lost. The input that replaces the key follows in the same write. The
        // fast grab's device goes back to its core keyboard as it is let go of.
        if (origin_.fast) {
            thawAndUngrab(origin_.device);
        } else {
            // The arrow's release, typed while the keyboard was frozen, plays at the ungrab: it is
            // heard only when asked for before.
            const bool heardAlready = awaitingRelease_;
            if (origin_.client != XCB_WINDOW_NONE) {
                awaitRelease(true);
            }
            xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
            if (origin_.client != XCB_WINDOW_NONE) {
                // Whether that release has played, the core keyboard's state after the ungrab
                // says. Asked before the click goes out (one round trip, at the first arrow
                // turned in a window): with the arrow up already, the fast grab is made first,
                // and the next arrow, typed as soon as the page has turned, meets it and leaves
                // the window nothing. With the arrow still down, its raw release tells; and
                // while the releases were heard before the press (a held arrow's repeats), no
                // release can have gone by unheard, and nothing is asked.
                decided(origin_.client, true, heardAlready || !arrowsUp());
                fastGrabFirst = true;
            }
        }
        for (const FakeInput& input : decision->inputs) {
            if (input.kind == FakeInput::Kind::motion) {
                xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                                    static_cast<std::int16_t>(input.x),
                                    static_cast<std::int16_t>(input.y), 0);
            } else {
                xcb_test_fake_input(c_,
                                    input.kind == FakeInput::Kind::buttonPress ? XCB_BUTTON_PRESS
                                                                               : XCB_BUTTON_RELEASE,
                                    static_cast<std::uint8_t>(input.button), XCB_CURRENT_TIME,
                                    XCB_WINDOW_NONE, 0, 0, 0);
            }
        }
    } else if (origin_.fast) {
        handOn(origin_.keycode, origin_.device);
    } else {
        xcb_allow_events(c_, XCB_ALLOW_REPLAY_KEYBOARD, XCB_CURRENT_TIME);
    }
    if (!origin_.fast && !fastGrabFirst) decided(origin_.client, swallow, swallow);
    xcb_flush(c_);
    inWrite_ = false;
    // The fast grab's replies, now that the click is on its way.
    collectFastGrab();
}

// A press a client's grab (or the root's) took, answered; `arrowDown`: the core keyboard may
// still have it down.
void KeyReader::decided(xcb_window_t client, bool swallowed, bool arrowDown) {
    if (client == XCB_WINDOW_NONE) return;  // the root's grab: the focus is in no client
    // The grab that took the press is that of the client with the focus.
    focusedClient_ = client;
    if (swallowed) {
        turning_.insert(client);
        // While the core keyboard has the arrow down, a fast grab would float the device at the
        // arrow's next repeat, and the core keyboard would then repeat the key on its own as
        // well: it waits for the arrow's release.
        awaitRelease(arrowDown);
    } else {
        turning_.erase(client);
    }
    updateFastGrab();
}

// The core keyboards' raw key releases, heard only while an arrow it has is awaited: they come
// whoever has the keyboard.
void KeyReader::awaitRelease(bool awaiting) {
    if (xinputOpcode_ == 0 || floatingIsUnsafe_ || awaiting == awaitingRelease_) return;
    awaitingRelease_ = awaiting;
    const struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           awaiting ? std::uint32_t{XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE} : 0u};
    xcb_input_xi_select_events(c_, root_, 1, &mask.head);
}

// Whether the core keyboard has none of the grabbed arrows down, as the server says after what
// it was sent before.
bool KeyReader::arrowsUp() {
    Owned keys(xcb_query_keymap_reply(c_, xcb_query_keymap(c_), nullptr));
    if (!keys) return false;
    for (unsigned key : grabs_.keycodes) {
        if (key != 0 && key < 256 && (keys->keys[key / 8] & (1u << (key % 8)))) return false;
    }
    return true;
}

// The release may have gone by unheard (the selection came after it): the core keyboard's own
// state says.
void KeyReader::checkArrowsUp() {
    if (!arrowsUp()) return;
    awaitRelease(false);
    updateFastGrab();
}

// A fast grab's press that is to go on: it is typed again, with the fast grab gone, on the device
// it came from, so that a client's grab (or the root's) takes it; see handle(). The device is let
// go of first, so that its frozen events (the key's release among them, when the user has let go
// already) have played when its state is asked. A key let go of gets its press and release typed.
// A key still held is released and pressed again on the device alone (its core keyboard never had
// it, and drops the release): it stays down there, its auto-repeat and the user's own release go
// on from there, and the window gets what it would have got without the agent. Should the user
// let go between the question and the typing, the release is heard (its raw event, selected
// before the device thaws) and typed again on the device: no key is left down that nobody holds.
void KeyReader::handOn(unsigned keycode, std::uint16_t device) {
    ungrabFast();
    watchHeldReleases(true);
    thawAndUngrab(device);
    handOnKey_ = keycode;
    const auto [first, last] = typeAgain(keycode, device);
    handOnFirst_ = first;
    handOnLast_ = last;
}

// The press typed again on `device`, as handOn() says: press and release for a key let go of,
// release and press for one still held (its user's release is then awaited). Gives the sequence
// numbers of the requests that typed the press and the last one.
std::pair<std::uint32_t, std::uint32_t> KeyReader::typeAgain(unsigned keycode,
                                                             std::uint16_t device) {
    watchHeldReleases(true);
    std::pair<std::uint32_t, std::uint32_t> typed;
    if (deviceHasKeyDown(device, keycode)) {
        const std::uint32_t release = typeOn(device, keycode, false);
        typed.first = typeOn(device, keycode, true);
        typed.second = typed.first;
        std::erase_if(holds_, [&](const Hold& h) { return h.keycode == keycode; });
        holds_.push_back({keycode, device, release});
    } else {
        typed.first = typeOn(device, keycode, true);
        typed.second = typeOn(device, keycode, false);
    }
    if (holds_.empty()) watchHeldReleases(false);
    return typed;
}

// Lets go of the fast grab's hold on `device`. The server floats a device off its core keyboard
// while an XInput 2 grab holds it, and a key it queued meanwhile (one typed between an arrow's
// press and its answer) would be played after the ungrab on the device alone: its core keyboard
// never has it, and no window gets it. So the device is thawed first, while still grabbed: what
// it queued comes to this client (the grab selects presses and releases), is handled in handle()
// and typed again there, once the device is back on its core keyboard.
void KeyReader::thawAndUngrab(std::uint16_t device) {
    xcb_input_xi_allow_events(c_, XCB_CURRENT_TIME, device, XCB_INPUT_EVENT_MODE_ASYNC_DEVICE, 0,
                              root_);
    xcb_input_xi_ungrab_device(c_, XCB_CURRENT_TIME, device);
}

// A key that is not ours, handed here by the thaw of the fast grab's device: its press is typed
// again on the device, now back on its core keyboard, as a press handed on is. Its release needs
// nothing when its press was typed again here (the device's state, asked then, had it up already)
// or never reached the core keyboard; one the core keyboard still has down (its press came before
// the grab) is typed as a press, which the core keyboard drops, and the release.
void KeyReader::giveBack(unsigned keycode, std::uint16_t device, bool press) {
    if (press) {
        typeAgain(keycode, device);
        return;
    }
    Owned keys(xcb_query_keymap_reply(c_, xcb_query_keymap(c_), nullptr));
    const bool coreDown =
        keys && keycode < 256 && (keys->keys[keycode / 8] & (1u << (keycode % 8))) != 0;
    if (!coreDown || deviceHasKeyDown(device, keycode)) return;
    typeOn(device, keycode, true);
    typeOn(device, keycode, false);
}

// XTest input on one device by its XInput number; gives the request's sequence number. XTest
// carries the event out while it handles the request, so the raw event it makes carries that
// number too.
std::uint32_t KeyReader::typeOn(std::uint16_t device, unsigned keycode, bool press) {
    const auto type = static_cast<std::uint8_t>(
        xinputFirstEvent_ + (press ? XCB_INPUT_DEVICE_KEY_PRESS : XCB_INPUT_DEVICE_KEY_RELEASE));
    return xcb_test_fake_input(c_, type, static_cast<std::uint8_t>(keycode), XCB_CURRENT_TIME,
                               root_, 0, 0, static_cast<std::uint8_t>(device))
        .sequence;
}

// Whether `device` has the key down now, as the server says after what it was sent before.
bool KeyReader::deviceHasKeyDown(std::uint16_t device, unsigned keycode) {
    Owned state(xcb_input_query_device_state_reply(
        c_, xcb_input_query_device_state(c_, static_cast<std::uint8_t>(device)), nullptr));
    if (!state) return false;
    for (auto it = xcb_input_query_device_state_classes_iterator(state.value); it.rem;
         xcb_input_input_state_next(&it)) {
        if (it.data->class_id != XCB_INPUT_INPUT_CLASS_KEY) continue;
        const auto* keys = reinterpret_cast<const xcb_input_key_state_t*>(it.data);
        if (keycode < 256 && (keys->keys[keycode / 8] & (1u << (keycode % 8)))) return true;
    }
    return false;
}

// A raw release of a key handed on held: the user let go of it. Unless it is the reader's own
// (the release typed just before the press), the device's key is released: a second release
// after the user's own is dropped by the server, and one the user's came too early for ends the
// press typed after it.
void KeyReader::heldKeyReleased(unsigned keycode, std::uint16_t device, std::uint32_t sequence) {
    for (auto it = holds_.begin(); it != holds_.end(); ++it) {
        if (it->keycode != keycode || it->device != device) continue;
        if (sequence == it->ownRelease) return;
        typeOn(device, keycode, false);
        holds_.erase(it);
        if (holds_.empty()) watchHeldReleases(false);
        return;
    }
}

// Every device's raw key releases, heard while a key handed on is held: they come whoever has
// the keyboard, and from a device that floats.
void KeyReader::watchHeldReleases(bool watching) {
    if (watching == watchingHeld_) return;
    watchingHeld_ = watching;
    const struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL, 1},
           watching ? std::uint32_t{XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE} : 0u};
    xcb_input_xi_select_events(c_, root_, 1, &mask.head);
}

// At the once-a-second look: a key handed on held that no core keyboard has down any more was
// let go of (its release went by unheard); and before the reader goes, every held key is let go
// of, so that none is left down once nobody hears its release.
void KeyReader::checkHeldKeys(bool releaseAll) {
    if (holds_.empty()) return;
    Owned keys(xcb_query_keymap_reply(c_, xcb_query_keymap(c_), nullptr));
    std::erase_if(holds_, [&](const Hold& h) {
        const bool down =
            keys && h.keycode < 256 && (keys->keys[h.keycode / 8] & (1u << (h.keycode % 8))) != 0;
        if (down && !releaseAll) return false;
        typeOn(h.device, h.keycode, false);
        return true;
    });
    if (holds_.empty()) watchHeldReleases(false);
    xcb_flush(c_);
}

void KeyReader::updateFastGrab() {
    const bool candidate = xinputOpcode_ != 0 && !floatingIsUnsafe_ && grabbing_ && listed_ &&
                           focusedClient_ != XCB_WINDOW_NONE && turning_.count(focusedClient_) != 0;
    // The fast grab would take the arrows from a keyboard grab another client holds, which a grab
    // of the core keyboard never does: the focus changes of the window it serves tell of those.
    // The window's own grab activations move no focus once the fast grab is made, so this costs
    // the arrows nothing.
    const xcb_window_t watched = candidate ? focusedClient_ : xcb_window_t{XCB_WINDOW_NONE};
    if (watched != focusWatched_) {
        if (focusWatched_ != XCB_WINDOW_NONE && grabbed_.count(focusWatched_)) {
            xcb_change_window_attributes(c_, focusWatched_, XCB_CW_EVENT_MASK, &kClientEvents);
        }
        if (watched != XCB_WINDOW_NONE) {
            const std::uint32_t mask = kClientEvents | XCB_EVENT_MASK_FOCUS_CHANGE;
            xcb_change_window_attributes(c_, watched, XCB_CW_EVENT_MASK, &mask);
        }
        focusWatched_ = watched;
        othersGrab_ = false;
    }
    const bool wanted = candidate && !rootTaken_ && !awaitingRelease_ && !othersGrab_;
    if (wanted && !fastGrabbed_) {
        grabFast();
    } else if (!wanted && fastGrabbed_) {
        ungrabFast();
    }
}

void KeyReader::grabFast() {
    // Releases too: what the device queued while frozen comes here at the thaw (thawAndUngrab()).
    const std::uint32_t mask =
        XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE;
    const auto& modifiers = grabs_.modifiers;
    std::vector<xcb_input_xi_passive_grab_device_cookie_t> cookies;
    for (unsigned key : grabs_.keycodes) {
        if (key == 0) continue;
        const auto cookie = xcb_input_xi_passive_grab_device(
            c_, XCB_CURRENT_TIME, root_, XCB_CURSOR_NONE, key, XCB_INPUT_DEVICE_ALL,
            static_cast<std::uint16_t>(modifiers.size()), 1, XCB_INPUT_GRAB_TYPE_KEYCODE,
            XCB_INPUT_GRAB_MODE_22_SYNC, XCB_INPUT_GRAB_MODE_22_ASYNC,
            XCB_INPUT_GRAB_OWNER_NO_OWNER, &mask, modifiers.data());
        cookies.push_back(cookie);
    }
    fastGrabbed_ = true;
    fastGrabAsked_.insert(fastGrabAsked_.end(), cookies.begin(), cookies.end());
    if (!inWrite_) collectFastGrab();
}

// The fast grab's replies name the combinations another client holds this way: they reach that
// client.
void KeyReader::collectFastGrab() {
    if (fastGrabAsked_.empty()) return;
    if (devicesTaken(std::exchange(fastGrabAsked_, {}))) tellDeviceGrab();
}

// Another program's XInput 2 grab of the arrows on the root, made before ours or while the fast
// grab is not there, takes them before any grab of the core keyboard sees them, and the server
// refuses no core grab for it. So the same grab, on every device, is asked of the server as the
// grabs are made (the watch made or switched on, the arrows wanted changed) and let go of at once,
// in one write: the server names the combinations another client holds. It is asked without
// freezing anything: a press that came in between would be this reader's, as the fast grab's
// are, with its device left running meanwhile. The fast grab itself asks the same when it is
// made.
void KeyReader::lookForDeviceGrabs() {
    if (xinputOpcode_ == 0 || fastGrabbed_) return;
    const std::uint32_t mask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS;
    const auto& modifiers = grabs_.modifiers;
    std::vector<xcb_input_xi_passive_grab_device_cookie_t> cookies;
    for (unsigned key : grabs_.keycodes) {
        if (key == 0) continue;
        cookies.push_back(xcb_input_xi_passive_grab_device(
            c_, XCB_CURRENT_TIME, root_, XCB_CURSOR_NONE, key, XCB_INPUT_DEVICE_ALL,
            static_cast<std::uint16_t>(modifiers.size()), 1, XCB_INPUT_GRAB_TYPE_KEYCODE,
            XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC,
            XCB_INPUT_GRAB_OWNER_NO_OWNER, &mask, modifiers.data()));
        xcb_input_xi_passive_ungrab_device(c_, root_, key, XCB_INPUT_DEVICE_ALL,
                                           static_cast<std::uint16_t>(modifiers.size()),
                                           XCB_INPUT_GRAB_TYPE_KEYCODE, modifiers.data());
    }
    if (devicesTaken(cookies)) {
        tellDeviceGrab();
    } else {
        toldDeviceGrab_ = false;  // said again if it happens again
    }
}

bool KeyReader::devicesTaken(
    const std::vector<xcb_input_xi_passive_grab_device_cookie_t>& cookies) {
    bool taken = false;
    for (auto cookie : cookies) {
        Owned reply(xcb_input_xi_passive_grab_device_reply(c_, cookie, nullptr));
        // Each modifier state it names is one the server did not grant.
        if (reply && reply->num_modifiers > 0) taken = true;
    }
    return taken;
}

void KeyReader::tellDeviceGrab() {
    if (toldDeviceGrab_) return;
    toldDeviceGrab_ = true;
    tell_("another program has grabbed the arrow keys through XInput 2 on the root window; they "
          "reach it instead of the agent until it lets them go");
}

void KeyReader::ungrabFast() {
    if (!fastGrabbed_) return;
    const auto& modifiers = grabs_.modifiers;
    for (unsigned key : grabs_.keycodes) {
        if (key == 0) continue;
        xcb_input_xi_passive_ungrab_device(c_, root_, key, XCB_INPUT_DEVICE_ALL,
                                           static_cast<std::uint16_t>(modifiers.size()),
                                           XCB_INPUT_GRAB_TYPE_KEYCODE, modifiers.data());
    }
    fastGrabbed_ = false;
}

bool KeyReader::grabRoot() {
    std::vector<xcb_void_cookie_t> cookies;
    for (unsigned key : grabs_.keycodes) {
        if (key == 0) continue;
        for (unsigned modifiers : grabs_.modifiers) {
            cookies.push_back(xcb_grab_key_checked(
                c_, 0, root_, static_cast<std::uint16_t>(modifiers),
                static_cast<xcb_keycode_t>(key), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC));
        }
    }
    // BadAccess (another client holds the combination) arrives only as an error, after a round
    // trip: all the grabs go out first, then every answer is read.
    bool refused = false;
    for (auto cookie : cookies) {
        if (Owned error{xcb_request_check(c_, cookie)}) refused = true;
    }
    rootGrabbed_ = true;
    if (refused) {
        ungrabRoot();
        return false;
    }
    return true;
}

void KeyReader::ungrabRoot() {
    // Only our own grabs are released: an ungrab of a combination someone else holds does
    // nothing.
    for (unsigned key : grabs_.keycodes) {
        if (key == 0) continue;
        for (unsigned modifiers : grabs_.modifiers) {
            xcb_ungrab_key(c_, static_cast<xcb_keycode_t>(key), root_,
                           static_cast<std::uint16_t>(modifiers));
        }
    }
    rootGrabbed_ = false;
}

void KeyReader::grabWindow(xcb_window_t window) {
    // Told when the window is destroyed or moves into a frame.
    xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &kClientEvents);
    for (unsigned key : grabs_.keycodes) {
        if (key == 0) continue;
        for (unsigned modifiers : grabs_.modifiers) {
            xcb_grab_key(c_, 0, window, static_cast<std::uint16_t>(modifiers),
                         static_cast<xcb_keycode_t>(key), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
        }
    }
    grabbed_.insert(window);
    focusDirty_ = true;
}

void KeyReader::ungrabWindow(xcb_window_t window) {
    // The window may be gone already; the error that brings is dropped in handle().
    for (unsigned key : grabs_.keycodes) {
        if (key == 0) continue;
        for (unsigned modifiers : grabs_.modifiers) {
            xcb_ungrab_key(c_, static_cast<xcb_keycode_t>(key), window,
                           static_cast<std::uint16_t>(modifiers));
        }
    }
    const std::uint32_t none = 0;
    xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &none);
    grabbed_.erase(window);
    focusDirty_ = true;
}

void KeyReader::grabAll() {
    grabbing_ = true;
    if (!grabRoot()) {
        grabbing_ = false;
        return;
    }
    lookForDeviceGrabs();
    readClientList();
    focusDirty_ = true;
    updateRootGrab();
}

void KeyReader::ungrabAll() {
    ungrabFast();
    awaitRelease(false);
    turning_.clear();
    focusedClient_ = XCB_WINDOW_NONE;
    if (rootGrabbed_) ungrabRoot();
    for (xcb_window_t window : std::set(grabbed_))
        ungrabWindow(window);
    grabbing_ = false;
}

void KeyReader::readClientList() {
    if (clientListAtom_ == XCB_ATOM_NONE) return;
    Owned reply(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, root_, clientListAtom_, XCB_ATOM_WINDOW, 0, 1u << 16),
        nullptr));
    const bool listed = reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32;
    focusDirty_ = true;
    if (!listed) {
        // No window manager lists its clients (any more): the root alone holds the grab. It is
        // taken before the clients' grabs go, so that no press finds neither.
        listed_ = false;
        if (!rootGrabbed_ && !grabRoot()) tellRootTaken();
        for (xcb_window_t window : std::set(grabbed_))
            ungrabWindow(window);
        return;
    }
    listed_ = true;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.value));
    const int count = xcb_get_property_value_length(reply.value) / 4;
    for (int i = 0; i < count; ++i) {
        if (!grabbed_.count(windows[i])) grabWindow(windows[i]);
    }
}

xcb_window_t KeyReader::focusedClient() {
    Owned focus(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    if (!focus) return XCB_WINDOW_NONE;
    xcb_window_t window = focus->focus;
    // The focus may sit on a window inside a client (toolkits focus their own children); the
    // client's grab covers it. PointerRoot and None are outside every client.
    while (window != XCB_WINDOW_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && window != root_) {
        if (grabbed_.count(window)) return window;
        Owned tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr));
        if (!tree) return XCB_WINDOW_NONE;
        window = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

void KeyReader::updateRootGrab() {
    if (!grabbing_ || !focusDirty_) return;
    focusDirty_ = false;
    focusedClient_ = listed_ ? focusedClient() : xcb_window_t{XCB_WINDOW_NONE};
    const bool wanted = focusedClient_ == XCB_WINDOW_NONE;
    if (wanted && !rootGrabbed_) {
        if (!grabRoot()) tellRootTaken();
    } else if (!wanted && rootGrabbed_) {
        ungrabRoot();
    }
    updateFastGrab();
}

void KeyReader::checkRootIsFree() {
    if (!grabbing_ || rootGrabbed_) return;
    // The root's grabs, let go at once: one refused means another program holds it, and its grab
    // wins over those on the clients. Asking costs one round trip.
    if (!grabRoot()) {
        tellRootTaken();
        return;
    }
    ungrabRoot();
    toldRootTaken_ = false;  // said again if it happens again
    rootTaken_ = false;
    // The root's own grab may be wanted and have been refused before: ask again.
    focusDirty_ = true;
}

void KeyReader::tellRootTaken() {
    // The fast grab would take the arrows before that program's grab: it gets them instead.
    rootTaken_ = true;
    updateFastGrab();
    if (toldRootTaken_) return;
    toldRootTaken_ = true;
    tell_("another program has grabbed the arrow keys on the root window; they reach it instead "
          "of the agent until it lets them go");
}

}  // namespace lumart::x11
