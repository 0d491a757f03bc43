#include "platform/x11/book_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace lumart::x11 {

namespace {

// Tray hosts ask for sizes from 16 to 48 pixels; one pixmap of each keeps the strokes sharp.
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64};

}  // namespace

QIcon drawBookIcon() {
    QIcon icon;
    for (int size : kSizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const double s = size;
        // About 1.14 pixels at size 16 and 4.57 at 64; the floor of one pixel would matter only
        // below size 14.
        const double stroke = std::max(1.0, s / 14.0);
        QPen pen(QColor(240, 240, 240), stroke);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(QColor(70, 110, 170));

        // Two pages rising from the spine in the middle.
        const double top = s * 0.22;
        const double bottom = s * 0.80;
        const double spine = s * 0.5;
        QPainterPath left;
        left.moveTo(spine, top + s * 0.06);
        left.cubicTo(spine - s * 0.12, top - s * 0.02, s * 0.20, top - s * 0.02, s * 0.08,
                     top + s * 0.04);
        left.lineTo(s * 0.08, bottom);
        left.cubicTo(s * 0.20, bottom - s * 0.06, spine - s * 0.12, bottom - s * 0.06, spine,
                     bottom + s * 0.02);
        left.closeSubpath();
        // The left page mirrored about the spine: 0.08 becomes 0.92 and 0.20 becomes 0.80, so a
        // change to one page's numbers needs its mirror in the other.
        QPainterPath right;
        right.moveTo(spine, top + s * 0.06);
        right.cubicTo(spine + s * 0.12, top - s * 0.02, s * 0.80, top - s * 0.02, s * 0.92,
                      top + s * 0.04);
        right.lineTo(s * 0.92, bottom);
        right.cubicTo(s * 0.80, bottom - s * 0.06, spine + s * 0.12, bottom - s * 0.06, spine,
                      bottom + s * 0.02);
        right.closeSubpath();
        painter.drawPath(left);
        painter.drawPath(right);

        // A few lines of text on each page, where the size allows.
        if (size >= 22) {
            QPen lines(QColor(240, 240, 240, 200), std::max(1.0, s / 24.0));
            painter.setPen(lines);
            for (int i = 1; i <= 3; ++i) {
                // Lines fall at about 22, 44 and 67 percent of the page height, which leaves the
                // deeper margin at the bottom, where the page edge curves upwards.
                const double y = top + (bottom - top) * i / 4.5;
                painter.drawLine(QPointF(s * 0.16, y), QPointF(spine - s * 0.08, y));
                painter.drawLine(QPointF(spine + s * 0.08, y), QPointF(s * 0.84, y));
            }
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace lumart::x11
