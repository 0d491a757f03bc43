#include "platform/x11/message_panel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include <QCursor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace lumart::x11 {

namespace {

// How the panel looks.
const QColor kBackground = QColor::fromRgbF(0.f, 0.f, 0.f, 0.84f);
const QColor kTextColor = QColor::fromRgbF(1.f, 1.f, 1.f, 1.f);
// Geometry here is in logical pixels (the panel is 440 x 72 of them), so the text size is given
// in the same unit.
constexpr int kFontPixels = 16;
constexpr QFont::Weight kFontWeight = QFont::DemiBold;
constexpr int kMaximumLines = 2;
// The label's distance from the panel's left and right edges; it is centred vertically.
constexpr int kLabelInset = 18;

int toPixels(double value) { return static_cast<int>(std::lround(value)); }

const int kWidth = toPixels(kMessagePanelWidth);
const int kHeight = toPixels(kMessagePanelHeight);

class PanelWidget final : public QWidget {
public:
    PanelWidget()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                               Qt::X11BypassWindowManagerHint) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), kBackground);
    }
};

// A screen's rectangle in root-window pixels. Qt keeps each screen's top-left corner in device
// pixels and scales only its size.
QRect nativeGeometry(const QScreen& screen) {
    const QRect logical = screen.geometry();
    const double ratio = screen.devicePixelRatio();
    return QRect(logical.x(), logical.y(), toPixels(logical.width() * ratio),
                 toPixels(logical.height() * ratio));
}

Rect toRect(const QRect& r) {
    return {static_cast<double>(r.x()), static_cast<double>(r.y()), static_cast<double>(r.width()),
            static_cast<double>(r.height())};
}

const QScreen* screenHoldingMostOf(const Rect& frame) {
    const QRect window(toPixels(rectMinX(frame)), toPixels(rectMinY(frame)),
                       toPixels(rectWidth(frame)), toPixels(rectHeight(frame)));
    const QScreen* best = nullptr;
    long long bestArea = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect shared = nativeGeometry(*screen).intersected(window);
        const long long area = shared.isEmpty() ? 0 : 1LL * shared.width() * shared.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

}  // namespace

// The window and its label, a child it deletes with itself.
struct QtMessagePanel::Window {
    Window() : label(new QLabel) {
        widget.resize(kWidth, kHeight);
        widget.move(0, 0);
        widget.setAttribute(Qt::WA_TranslucentBackground);

        label->setTextFormat(Qt::PlainText);  // a message is never read as markup
        // A text wider than the label goes on to a second line rather than being cut off at
        // both ends; layOutLabel() stops it at the maximum number of lines.
        label->setWordWrap(true);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, kTextColor);
        label->setPalette(palette);
        QFont font = QGuiApplication::font();
        font.setPixelSize(kFontPixels);
        font.setWeight(kFontWeight);
        label->setFont(font);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        label->setParent(&widget);
        layOutLabel();
        label->show();
    }

    // The label spans the panel less the insets and is as high as its lines, at most the
    // maximum number of them, centred vertically.
    void layOutLabel() {
        const int width = std::max(0, kWidth - 2 * kLabelInset);
        const QFontMetrics metrics(label->font());
        const int wrapped = metrics
                                .boundingRect(QRect(0, 0, std::max(1, width), 1 << 20),
                                              Qt::TextWordWrap, label->text())
                                .height();
        const int lines =
            std::max(1, (wrapped + metrics.lineSpacing() - 1) / metrics.lineSpacing());
        const int height =
            std::min(metrics.lineSpacing() * std::min(lines, kMaximumLines), kHeight);
        const int top = toPixels((kHeight - height) / 2.0);
        label->setGeometry(kLabelInset, top, width, height);
    }

    PanelWidget widget;
    QLabel* label;
};

QtMessagePanel::QtMessagePanel(std::function<std::optional<Rect>()> activeWindowFrame)
    : activeWindowFrame_(std::move(activeWindowFrame)), window_(std::make_unique<Window>()) {}

QtMessagePanel::~QtMessagePanel() = default;

std::optional<Rect> QtMessagePanel::placementArea() {
    const QScreen* screen = nullptr;
    if (activeWindowFrame_) {
        if (const auto frame = activeWindowFrame_()) screen = screenHoldingMostOf(*frame);
    }
    if (!screen) screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return toRect(screen->availableGeometry());
}

void QtMessagePanel::show(std::string_view text, std::optional<Rect> frame) {
    window_->label->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    window_->layOutLabel();
    if (frame) window_->widget.move(toPixels(rectMinX(*frame)), toPixels(rectMinY(*frame)));
    window_->widget.show();
    window_->widget.raise();
}

void QtMessagePanel::hide() { window_->widget.hide(); }

void watchMonitorAreas(std::function<void(std::vector<Rect>)> changed) {
    auto tell = std::make_shared<std::function<void(const QScreen*)>>();
    *tell = [changed = std::move(changed)](const QScreen* leaving) {
        std::vector<Rect> areas;
        for (const QScreen* screen : QGuiApplication::screens()) {
            if (screen == leaving) continue;  // still listed while it is being removed
            areas.push_back(toRect(nativeGeometry(*screen)));
        }
        changed(std::move(areas));
    };
    auto follow = [tell](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, qApp, [tell] { (*tell)(nullptr); });
    };
    for (QScreen* screen : QGuiApplication::screens())
        follow(screen);
    QObject::connect(qApp, &QGuiApplication::screenAdded, qApp, [tell, follow](QScreen* screen) {
        follow(screen);
        (*tell)(nullptr);
    });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, qApp,
                     [tell](QScreen* screen) { (*tell)(screen); });
    (*tell)(nullptr);
}

}  // namespace lumart::x11
