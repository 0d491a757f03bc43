#include "platform/x11/event_pump.h"

#include <map>
#include <utility>

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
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

void EventPump::unwatch(int id) {
    auto found = impl_->watches.find(id);
    if (found == impl_->watches.end()) return;
    // Deleting a notifier from inside its own activation is not allowed; let Qt do it later.
    found->second.notifier->setEnabled(false);
    found->second.notifier.release()->deleteLater();
    impl_->watches.erase(found);
}

}  // namespace lumart::x11
