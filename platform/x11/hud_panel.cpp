/*
 * Shows a short message in a floating Qt window and finds the part of a monitor it may occupy.
 * QtScreens makes the panel and the label apart; addSubview() joins them, and
 * activateLabelConstraints() must come after it, since the label has no place in the panel until
 * both have run. From then on a new text, font or line limit goes through onChange to
 * layoutLabel(), which measures and places the label again. The panel keeps its position in root
 * pixels and flips y on the way in and out.
 */
#include "platform/x11/hud_panel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QCursor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace lumart::x11 {

namespace {

// The root-window y of the primary screen's bottom edge: screen space's y = 0. Flipping about
// it turns a root rectangle (x, y, w, h) into (x, H - y - h, w, h) and back.
double screenHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().y() + screen->geometry().height() : 0;
}

// Rounds to the nearest pixel, halves away from zero (2.5 gives 3, -2.5 gives -3), where a bare
// cast would cut towards zero.
int toPixels(double value) { return static_cast<int>(std::lround(value)); }

QColor toQt(Color color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

class QtLabel final : public Label {
public:
    explicit QtLabel(std::string_view text) : widget_(new QLabel) {
        widget_->setTextFormat(Qt::PlainText);  // a message is never read as markup
        // A text wider than the label goes on to a second line rather than being cut off at
        // both ends; naturalHeight() stops it at the maximum number of lines.
        widget_->setWordWrap(true);
        widget_->setAttribute(Qt::WA_TransparentForMouseEvents);
        setStringValue(text);
    }
    // The panel deletes the widget with itself when it goes first.
    ~QtLabel() override { delete widget_.data(); }
    QtLabel(const QtLabel&) = delete;
    QtLabel& operator=(const QtLabel&) = delete;
    // Colour changes no measurement, so this setter alone skips changed() among those that touch
    // the text's look, apart from alignment.
    void setTextColor(Color color) override {
        QPalette palette = widget_->palette();
        palette.setColor(QPalette::WindowText, toQt(color));
        widget_->setPalette(palette);
    }
    // Starts from the application's font each time, so nothing of an earlier call stays. A size
    // that rounds to 0 becomes 1, because QFont accepts only pixel sizes above zero.
    void setFont(double pointSize, FontWeight weight) override {
        QFont font = QGuiApplication::font();
        // Geometry here is in points of one logical pixel (the panel is 440 x 72 of them), so
        // the text size is given in the same unit.
        font.setPixelSize(std::max(1, toPixels(pointSize)));
        switch (weight) {
            case FontWeight::regular:
                font.setWeight(QFont::Normal);
                break;
            case FontWeight::medium:
                font.setWeight(QFont::Medium);
                break;
            case FontWeight::semibold:
                font.setWeight(QFont::DemiBold);
                break;
            case FontWeight::bold:
                font.setWeight(QFont::Bold);
                break;
        }
        widget_->setFont(font);
        changed();
    }
    void setAlignment(TextAlignment alignment) override {
        Qt::Alignment horizontal = Qt::AlignHCenter;
        if (alignment == TextAlignment::left) horizontal = Qt::AlignLeft;
        if (alignment == TextAlignment::right) horizontal = Qt::AlignRight;
        widget_->setAlignment(horizontal | Qt::AlignVCenter);
    }
    void setMaximumNumberOfLines(int lines) override {
        maximumLines_ = lines;
        changed();
    }
    void setTranslatesAutoresizingMaskIntoConstraints(bool) override {}
    // The bytes are kept beside the widget's QString so that stringValue() returns exactly what
    // was set, even where decoding replaced invalid UTF-8.
    void setStringValue(std::string_view text) override {
        text_ = text;
        widget_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        changed();
    }
    std::string stringValue() const override { return text_; }

    QLabel& widget() { return *widget_; }
    // The height the label takes by itself at `width`, at most its maximum number of lines.
    int naturalHeight(int width) const {
        const QFontMetrics metrics(widget_->font());
        // The rectangle is made very tall so that only the width limits the wrapping.
        const int wrapped = metrics
                                .boundingRect(QRect(0, 0, std::max(1, width), 1 << 20),
                                              Qt::TextWordWrap, widget_->text())
                                .height();
        // Rounds up to whole lines: with a spacing of 20, a wrapped height of 38 gives (38 + 19) /
        // 20 = 2 lines. A text that measures 0 high still counts as one line.
        const int lines =
            std::max(1, (wrapped + metrics.lineSpacing() - 1) / metrics.lineSpacing());
        const int shown = maximumLines_ > 0 ? std::min(lines, maximumLines_) : lines;
        return metrics.lineSpacing() * shown;
    }
    std::function<void()> onChange;

private:
    void changed() {
        if (onChange) onChange();
    }

    // Once the label is in a panel, Qt's parent window may delete the widget first. QPointer then
    // turns null, and the delete in the destructor does nothing.
    QPointer<QLabel> widget_;
    std::string text_;
    // Zero or less means no limit.
    int maximumLines_ = 0;
};

class PanelWindow final : public QWidget {
public:
    PanelWindow()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                               Qt::X11BypassWindowManagerHint) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
    }
    QColor background = QColor(0, 0, 0);

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Source mode writes the colour and its alpha as they are; blending would mix a
        // translucent background with what the buffer already holds.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), background);
    }
};

class QtPanel final : public Panel {
public:
    explicit QtPanel(Rect contentRect) {
        width_ = std::max(1, toPixels(rectWidth(contentRect)));
        height_ = std::max(1, toPixels(rectHeight(contentRect)));
        // The size must be settled before setFrameOrigin(), whose flip subtracts height_.
        window_.resize(width_, height_);
        setFrameOrigin({rectMinX(contentRect), rectMinY(contentRect)});
    }

    // Stacking and desktops come with the window's flags: it floats and shows on every desktop.
    void setLevel(int) override {}
    void setCollectionBehavior(std::uint64_t) override {}
    void setOpaque(bool opaque) override {
        window_.setAttribute(Qt::WA_TranslucentBackground, !opaque);
    }
    void setBackgroundColor(Color color) override {
        window_.background = toQt(color);
        window_.update();
    }
    void setHasShadow(bool) override {}  // no shadow without a compositor
    // Qt hides a visible window when its flags change, so after a change on screen
    // orderFrontRegardless() has to be called again. The constructor has already turned this flag
    // on.
    void setIgnoresMouseEvents(bool ignores) override {
        window_.setWindowFlag(Qt::WindowTransparentForInput, ignores);
    }
    void setHidesOnDeactivate(bool) override {}
    bool hasContentView() const override { return true; }
    // The label laid out is the last one added; a Label of another class leaves the panel with
    // none. The closing show() is needed because setParent() hides the widget.
    void addSubview(Label& label) override {
        label_ = dynamic_cast<QtLabel*>(&label);
        if (!label_) return;
        label_->widget().setParent(&window_);
        label_->onChange = [this] { layoutLabel(); };
        layoutLabel();
        label_->widget().show();
    }
    void activateLabelConstraints(Label& label, double leading, double trailing,
                                  double centerY) override {
        if (&label != label_) return;
        leading_ = leading;
        trailing_ = trailing;
        centerY_ = centerY;
        constrained_ = true;
        layoutLabel();
    }
    Rect frame() const override {
        return Rect{static_cast<double>(x_), screenHeight() - y_ - height_,
                    static_cast<double>(width_), static_cast<double>(height_)};
    }
    void setFrameOrigin(Point origin) override {
        x_ = toPixels(origin.x);
        // With a primary screen 1080 high and a panel 72 high, an origin y of 100 gives 1080 - 100
        // - 72 = 908 from the top; frame() turns 908 back into 100.
        y_ = toPixels(screenHeight() - origin.y - height_);
        window_.move(x_, y_);
    }
    void orderFrontRegardless() override {
        window_.show();
        // Brings forward a panel that is already showing, for which show() does nothing.
        window_.raise();
    }
    void orderOut() override { window_.hide(); }

private:
    void layoutLabel() {
        if (!label_ || !constrained_) return;
        const int left = toPixels(leading_);
        // The trailing value is added to the right edge, so an inset is negative: width 440,
        // leading 16 and trailing -16 leave 440 - 16 - 16 = 408. Constraints that cross give 0.
        const int width = std::max(0, width_ + toPixels(trailing_) - left);
        const int height = std::min(label_->naturalHeight(width), height_);
        // A label 40 high in a panel of 72 starts at 16. Qt's y grows downwards, so a positive
        // centerY_ lowers it.
        const int top = toPixels((height_ - height) / 2.0 + centerY_);
        label_->widget().setGeometry(left, top, width, height);
    }

    PanelWindow window_;
    QtLabel* label_ = nullptr;
    int x_ = 0;
    int y_ = 0;
    int width_ = 0;
    int height_ = 0;
    double leading_ = 0;
    double trailing_ = 0;
    double centerY_ = 0;
    bool constrained_ = false;
};

}  // namespace

std::unique_ptr<Panel> QtScreens::createPanel(Rect contentRect, std::uint64_t, int, bool) {
    return std::make_unique<QtPanel>(contentRect);
}

std::unique_ptr<Label> QtScreens::createLabel(std::string_view text) {
    return std::make_unique<QtLabel>(text);
}

QtScreens::QtScreens(std::function<std::optional<Rect>()> activeWindowFrame)
    : activeWindowFrame_(std::move(activeWindowFrame)) {}

namespace {

// A screen's rectangle in root-window pixels. Qt keeps each screen's top-left corner in device
// pixels and scales only its size.
QRect nativeGeometry(const QScreen& screen) {
    const QRect logical = screen.geometry();
    const double ratio = screen.devicePixelRatio();
    // A monitor of 1920 x 1080 logical pixels at x = 3840 with ratio 2 becomes 3840 x 2160, still
    // at x = 3840.
    return QRect(logical.x(), logical.y(), toPixels(logical.width() * ratio),
                 toPixels(logical.height() * ratio));
}

// Takes a frame in root pixels and gives null when it touches no screen. A window 400 wide at x =
// 1700 across two monitors 1920 wide has 220 columns on the first and 180 on the second, so the
// first wins.
const QScreen* screenHoldingMostOf(const Rect& frame) {
    const QRect window(toPixels(rectMinX(frame)), toPixels(rectMinY(frame)),
                       toPixels(rectWidth(frame)), toPixels(rectHeight(frame)));
    const QScreen* best = nullptr;
    long long bestArea = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect shared = nativeGeometry(*screen).intersected(window);
        // 1LL widens the product before it is formed, so a large area cannot overflow int.
        const long long area = shared.isEmpty() ? 0 : 1LL * shared.width() * shared.height();
        // Strictly greater: on a tie the screen listed first stays.
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

}  // namespace

std::optional<Rect> QtScreens::mainScreenVisibleFrame() {
    const QScreen* screen = nullptr;
    if (activeWindowFrame_) {
        // No active window, or one that lies off every screen, leaves this null and the pointer
        // decides.
        if (const auto frame = activeWindowFrame_()) screen = screenHoldingMostOf(*frame);
    }
    if (!screen) screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    const QRect available = screen->availableGeometry();
    const double height = screenHeight();
    // On a primary screen 1080 high with a 30 pixel bar at the top, y is 1080 - 30 - 1050 = 0 and
    // only the height shrinks. A monitor below the primary one gets a negative y.
    return Rect{static_cast<double>(available.x()), height - available.y() - available.height(),
                static_cast<double>(available.width()), static_cast<double>(available.height())};
}

}  // namespace lumart::x11
