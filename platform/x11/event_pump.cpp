#include "platform/x11/event_pump.h"

#include <cstdlib>
#include <map>
#include <utility>

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <xcb/xcb.h>

namespace lumart::x11 {

struct EventPump::Impl : QAbstractNativeEventFilter {
    struct Watch {
        std::unique_ptr<QSocketNotifier> notifier;
        std::function<void()> drain;
    };
    std::map<int, Watch> watches;
    int nextId = 1;
    QMetaObject::Connection blockConnection;
    xcb_window_t root = XCB_WINDOW_NONE;
    std::function<void(xcb_atom_t)> rootPropertyChanged;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        switch (static_cast<xcb_generic_event_t*>(message)->response_type & 0x7f) {
            case XCB_KEY_PRESS:
            case XCB_KEY_RELEASE:
            case XCB_BUTTON_PRESS:
            case XCB_BUTTON_RELEASE:
            case XCB_GE_GENERIC:  // Qt reads the pointer and keyboard through XInput 2
                drainWatches();
                break;
            case XCB_PROPERTY_NOTIFY: {
                const auto* notify = static_cast<xcb_property_notify_event_t*>(message);
                if (rootPropertyChanged && notify->window == root) {
                    rootPropertyChanged(notify->atom);
                }
                break;
            }
            default:
                break;
        }
        return false;  // Qt handles its event as ever
    }

    void drainAll() { drainWatches(); }
    void drainWatches() {
        // A drain may unwatch any watch, its own included (a recording stopped from inside its
        // callback): go on from the next id rather than from a kept iterator.
        for (auto it = watches.begin(); it != watches.end();) {
            const int id = it->first;
            drainOne(id);
            it = watches.upper_bound(id);
        }
    }
    void drainOne(int id) {
        auto found = watches.find(id);
        if (found == watches.end()) return;
        // A copy: the drain may unwatch its own entry.
        auto drain = found->second.drain;
        drain();
    }
};

EventPump::EventPump() : impl_(std::make_unique<Impl>()) {
    auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
    impl_->blockConnection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                              [impl = impl_.get()] { impl->drainAll(); });
    QCoreApplication::instance()->installNativeEventFilter(impl_.get());
}

EventPump::~EventPump() {
    QObject::disconnect(impl_->blockConnection);
    if (auto* application = QCoreApplication::instance()) {
        application->removeNativeEventFilter(impl_.get());
    }
}

void EventPump::drainAll() { impl_->drainAll(); }

int EventPump::watch(int fd, std::function<void()> drain) {
    const int id = impl_->nextId++;
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated,
                     [impl = impl_.get(), id] { impl->drainOne(id); });
    impl_->watches.emplace(id, Impl::Watch{std::move(notifier), std::move(drain)});
    return id;
}

bool EventPump::forwardRootProperties(xcb_window_t root, std::function<void(xcb_atom_t)> changed) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return false;
    // What Qt's connection itself selected on the root.
    auto* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
    const bool hears =
        attributes && (attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE) != 0;
    std::free(attributes);
    if (!hears) return false;
    impl_->root = root;
    impl_->rootPropertyChanged = std::move(changed);
    return true;
}

void EventPump::unwatch(int id) {
    auto found = impl_->watches.find(id);
    if (found == impl_->watches.end()) return;
    // Deleting a notifier from inside its own activation is not allowed; let Qt do it later.
    found->second.notifier->setEnabled(false);
    found->second.notifier.release()->deleteLater();
    impl_->watches.erase(found);
}

}  // namespace lumart::x11
