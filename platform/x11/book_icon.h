// The status icon, drawn by us: an open book, in place of the system symbol that macOS has.
#pragma once

#include <QIcon>

namespace lumart::x11 {

QIcon drawBookIcon();

}  // namespace lumart::x11
