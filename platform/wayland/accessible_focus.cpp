#include "platform/wayland/accessible_focus.h"

#include <cstdint>

#include <QSocketNotifier>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/x11/text_focus.h"

namespace lumart::wayland {

// The listener and the main thread's end of its wake-up. The listener's thread is left running
// at the end (the agent leaves by _exit), so the eventfd stays open with it.
struct AccessibleFocus::Listening {
    Listening(TextFocusCache& text, x11::PageSiteCache& sites) : watch(text, sites) {}
    x11::AccessibleFocusWatch watch;
    int wake = -1;
    std::unique_ptr<QSocketNotifier> notifier;
};

AccessibleFocus::AccessibleFocus() = default;
AccessibleFocus::~AccessibleFocus() = default;

void AccessibleFocus::start(bool verbose, std::function<void()> changed) {
    if (listening_) return;
    const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Without an eventfd no change could be told to the core: the bus is not listened to, and
    // every arrow is decided as if no text field had the focus.
    if (wake < 0) return;
    listening_ = std::make_unique<Listening>(text_, sites_);
    listening_->wake = wake;
    listening_->notifier = std::make_unique<QSocketNotifier>(wake, QSocketNotifier::Read);
    QObject::connect(listening_->notifier.get(), &QSocketNotifier::activated,
                     [wake, changed = std::move(changed)] {
                         std::uint64_t count = 0;
                         if (::read(wake, &count, sizeof count) > 0 && changed) changed();
                     });
    listening_->watch.sayAs("lumart-yon-wayland");
    listening_->watch.tellChanges(verbose);
    listening_->watch.start([wake] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
    });
}

}  // namespace lumart::wayland
