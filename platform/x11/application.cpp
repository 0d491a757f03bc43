#include "platform/x11/application.h"

#include <cstdio>

#include <QApplication>
#include <QTimer>
#include <unistd.h>

#include "platform/x11/alert.h"

namespace lumart::x11 {

QtApplication::QtApplication() { QApplication::setQuitOnLastWindowClosed(false); }

void QtApplication::run() {
    // The zero timer fires only once exec() is processing events, so the delegate starts with a
    // running loop.
    QTimer::singleShot(0, [this] {
        if (delegate_) delegate_->applicationDidFinishLaunching();
    });
    QApplication::exec();
}

int QtApplication::runModalAlert(const AlertContent& alert) { return runAlert(alert); }

// _exit skips destructors and atexit handlers, so beforeExit_ and the flush of stdio buffers must
// come first.
void QtApplication::terminate() {
    if (beforeExit_) beforeExit_();
    std::fflush(nullptr);
    ::_exit(0);
}

}  // namespace lumart::x11
