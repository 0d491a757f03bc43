// Connects sockets of our own X connections to the Qt event loop on the main thread.
//
// A socket notifier alone is not enough: Xlib reads events into its own queue while it waits
// for a reply, and those never make the socket readable again. So every watched connection is
// also drained each time the event loop is about to block.
//
// And our connections are drained before the Qt shell handles any key or button event of its
// own: a press recorded on our side must reach the tap before the release that picks a menu
// item on Qt's side starts a teaching, as the tap sees input before any application does on
// macOS. The server writes the recorded press before it handles the release, so it is waiting
// in our socket by then. No Qt type is seen here.
#pragma once

#include <functional>
#include <memory>

#include <xcb/xcb.h>

namespace lumart::x11 {

class EventPump {
public:
    // Needs the Qt application object to exist.
    EventPump();
    ~EventPump();
    EventPump(const EventPump&) = delete;
    EventPump& operator=(const EventPump&) = delete;

    // Runs `drain` whenever `fd` becomes readable and before the loop blocks. Gives an id for
    // unwatch().
    int watch(int fd, std::function<void()> drain);
    void unwatch(int id);
    // Drains every watched connection now.
    void drainAll();
    // Runs `changed` with the atom of each property of `root` that changes, as Qt's own
    // connection hears of it (Qt needs the root's property changes for its own timestamps and
    // its work area), so that no connection of ours has to be woken for them too. False, and
    // nothing is forwarded, when Qt's connection does not listen to the root's properties.
    bool forwardRootProperties(xcb_window_t root, std::function<void(xcb_atom_t)> changed);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumart::x11
