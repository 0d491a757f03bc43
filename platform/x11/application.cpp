/*
 * Runs the application on Qt: starts the event loop, shows modal alerts and ends the process. The
 * delegate hears of the launch from inside the loop, and an alert answers with the index of the
 * chosen title.
 */
#include "platform/x11/application.h"

#include <cstdio>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <unistd.h>

namespace lumart::x11 {

namespace {

QString toQt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QtApplication::QtApplication() { QApplication::setQuitOnLastWindowClosed(false); }

void QtApplication::run() {
    // The zero timer fires only once exec() is processing events, so the delegate starts with a
    // running loop.
    QTimer::singleShot(0, [this] {
        if (delegate_) delegate_->applicationDidFinishLaunching();
    });
    QApplication::exec();
}

int QtApplication::runModalAlert(const AlertContent& alert) {
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Lumart Yön"));
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(toQt(alert.messageText));
    box.setInformativeText(toQt(alert.informativeText));
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    std::vector<QAbstractButton*> buttons;
    for (const auto& title : alert.buttonTitles) {
        // '&' would mark a mnemonic; the title shows as written.
        QPushButton* button =
            box.addButton(toQt(title).replace('&', QStringLiteral("&&")), QMessageBox::AcceptRole);
        buttons.push_back(button);
    }
    // Without titles an OK button is added, so front() below is valid.
    if (buttons.empty()) buttons.push_back(box.addButton(QMessageBox::Ok));
    box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
    box.setEscapeButton(buttons.front());
    if (activateNextAlert_) {
        activateNextAlert_ = false;
        // Fires inside box.exec(), when the box is shown; with the box as context, the call is
        // dropped if the box is destroyed first.
        QTimer::singleShot(0, &box, [&box] {
            box.raise();
            box.activateWindow();
        });
    }
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    }
    return 0;
}

// _exit skips destructors and atexit handlers, so beforeExit_ and the flush of stdio buffers must
// come first.
void QtApplication::terminate() {
    if (beforeExit_) beforeExit_();
    std::fflush(nullptr);
    ::_exit(0);
}

}  // namespace lumart::x11
