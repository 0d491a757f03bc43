#include "platform/wayland/message_panel.h"

#include <cmath>

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include "platform/wayland/wayland_client.h"
#include "platform/wayland/window_list.h"

namespace lumart::wayland {

namespace {

// How the panel looks: as on X11.
const QColor kBackground = QColor::fromRgbF(0.f, 0.f, 0.f, 0.84f);
const QColor kTextColor = QColor::fromRgbF(1.f, 1.f, 1.f, 1.f);
constexpr int kFontPixels = 16;
constexpr int kLabelInset = 18;
constexpr double kCornerRadius = 10;

int toPixels(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

WaylandMessagePanel::WaylandMessagePanel(WaylandClient& client, SwayWindowServices& windows)
    : WaylandMessagePanel(client,
                          [&windows]() -> const SwayDesktop& { return windows.desktop(); }) {}

WaylandMessagePanel::WaylandMessagePanel(WaylandClient& client,
                                         std::function<const SwayDesktop&()> desktop)
    : client_(client),
      desktop_(std::move(desktop)),
      surface_(client, [this](unsigned char* pixels, int width, int height, int stride) {
          paint(pixels, width, height, stride);
      }) {}

std::optional<Rect> WaylandMessagePanel::placementArea() { return desktop_().focusedWorkspaceArea; }

void WaylandMessagePanel::show(std::string_view text, std::optional<Rect> frame) {
    text_ = std::string(text);
    if (frame) lastFrame_ = frame;
    const SwayDesktop& desktop = desktop_();
    // On the output that holds the panel's middle, else the focused one.
    Rect output = desktop.focusedOutput.value_or(Rect{});
    wl_output* onOutput = nullptr;
    if (desktop.focusedOutputName) onOutput = client_.outputNamed(*desktop.focusedOutputName);
    Rect place = lastFrame_.value_or(Rect{});
    if (!lastFrame_) {
        place.x = rectMidX(output) - kMessagePanelWidth / 2;
        place.y = rectMinY(output) + rectHeight(output) * 0.75;
    }
    const Point middle{rectMinX(place) + kMessagePanelWidth / 2,
                       rectMinY(place) + kMessagePanelHeight / 2};
    for (const auto& candidate : desktop.namedOutputs) {
        if (!rectContainsPoint(candidate.area, middle)) continue;
        if (wl_output* named = client_.outputNamed(candidate.name)) {
            output = candidate.area;
            onOutput = named;
        }
        break;
    }
    LayerSurfaceOptions options;
    options.nameSpace = "lumart-yon-panel";
    options.width = toPixels(kMessagePanelWidth);
    options.height = toPixels(kMessagePanelHeight);
    options.left = toPixels(rectMinX(place) - rectMinX(output));
    options.top = toPixels(rectMinY(place) - rectMinY(output));
    options.takesPointer = false;
    options.output = onOutput;
    surface_.show(options);
}

void WaylandMessagePanel::hide() { surface_.hide(); }

void WaylandMessagePanel::paint(unsigned char* pixels, int width, int height, int stride) {
    QImage image(pixels, width, height, stride, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBackground);
    painter.drawRoundedRect(QRectF(0, 0, width, height), kCornerRadius, kCornerRadius);
    QFont font = QGuiApplication::font();
    font.setPixelSize(kFontPixels);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(kTextColor);
    painter.drawText(QRect(kLabelInset, 0, width - 2 * kLabelInset, height),
                     Qt::AlignCenter | Qt::TextWordWrap,
                     QString::fromUtf8(text_.data(), static_cast<qsizetype>(text_.size())));
}

}  // namespace lumart::wayland
