// The status icon, drawn by us: an open book, in place of the system symbol that macOS has.
// Or, where no icon can be had, a short text drawn as the icon.
#pragma once

#include <QIcon>
#include <QString>

namespace lumart::x11 {

QIcon drawBookIcon();
QIcon drawTextIcon(const QString& text);

}  // namespace lumart::x11
