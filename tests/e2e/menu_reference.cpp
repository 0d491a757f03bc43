// Shows a plain Qt popup menu built from its arguments, so an end-to-end test can put the
// pixels of the agent's tray menu next to a menu that says exactly what the agent should say.
// Both are drawn by the same Qt, style and fonts on the same display, so equal texts and enabled
// states give equal pixels, and any other difference shows.
//
// Usage: lumart_e2e_menu_reference X Y ITEM...
//   ITEM "-" is a separator, "~TEXT" a disabled item, "TEXT" an enabled one; "TEXT\tKEYS" gives
//   the item the shortcut KEYS (for example "Ctrl+Q").
// Prints "shown" once the menu is on screen, then waits until it is killed.

#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s X Y ITEM...\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    QMenu menu;
    for (int i = 3; i < argc; ++i) {
        const QString item = QString::fromUtf8(argv[i]);
        if (item == QStringLiteral("-")) {
            menu.addSeparator();
            continue;
        }
        const bool enabled = !item.startsWith(QLatin1Char('~'));
        const QString body = enabled ? item : item.mid(1);
        const QStringList parts = body.split(QLatin1Char('\t'));
        QAction* action = menu.addAction(parts.at(0));
        if (parts.size() > 1) action->setShortcut(QKeySequence(parts.at(1)));
        action->setEnabled(enabled);
    }
    // A menu that closes (a stray click) is reopened: the test decides when it has seen enough.
    const QPoint at(std::atoi(argv[1]), std::atoi(argv[2]));
    QObject::connect(&menu, &QMenu::aboutToHide,
                     [&] { QTimer::singleShot(0, &menu, [&] { menu.popup(at); }); });
    QTimer::singleShot(0, &menu, [&] {
        menu.popup(at);
        std::puts("shown");
        std::fflush(stdout);
    });
    return application.exec();
}
