#include "platform/x11/alert.h"

#include <vector>

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace lumart::x11 {

namespace {

QString toQt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

int runAlert(const AlertContent& alert) {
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
    if (buttons.empty()) buttons.push_back(box.addButton(QMessageBox::Ok));
    box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
    box.setEscapeButton(buttons.front());
    // A tray agent is never the active application: the box is raised and given the focus once
    // it is shown.
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    }
    return 0;
}

}  // namespace lumart::x11
