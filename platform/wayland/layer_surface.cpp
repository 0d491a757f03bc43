#include "platform/wayland/layer_surface.h"

#include <wayland-client.h>

#include "platform/wayland/wayland_client.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace lumart::wayland {

namespace {

void onConfigure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width,
                 std::uint32_t height) {
    static_cast<LayerSurface*>(data)->configured(serial, width, height);
}
void onClosed(void* data, zwlr_layer_surface_v1*) { static_cast<LayerSurface*>(data)->closed(); }
const zwlr_layer_surface_v1_listener kLayerListener = {onConfigure, onClosed};

}  // namespace

LayerSurface::LayerSurface(WaylandClient& client, Painter painter)
    : client_(client), painter_(std::move(painter)) {}

LayerSurface::~LayerSurface() { hide(); }

bool LayerSurface::show(const LayerSurfaceOptions& options) {
    hide();
    if (!client_.layerShell()) return false;
    options_ = options;
    surface_ = wl_compositor_create_surface(client_.compositor());
    if (!options.takesPointer) {
        // An empty input region: the pointer goes through to whatever lies beneath.
        wl_region* none = wl_compositor_create_region(client_.compositor());
        wl_surface_set_input_region(surface_, none);
        wl_region_destroy(none);
    }
    layer_ = zwlr_layer_shell_v1_get_layer_surface(client_.layerShell(), surface_, options.output,
                                                   ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                   options.nameSpace.c_str());
    zwlr_layer_surface_v1_add_listener(layer_, &kLayerListener, this);
    if (options.fillOutput) {
        zwlr_layer_surface_v1_set_anchor(
            layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                        ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_size(layer_, 0, 0);
        // Over the bars too, not beside them.
        zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
    } else {
        zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
        zwlr_layer_surface_v1_set_size(layer_, static_cast<std::uint32_t>(options.width),
                                       static_cast<std::uint32_t>(options.height));
        zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
        zwlr_layer_surface_v1_set_margin(layer_, options.top, 0, 0, options.left);
    }
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, 0);
    configuredOnce_ = false;
    wl_surface_commit(surface_);
    // The first configure gives the size; the surface is mapped once a buffer is committed.
    while (layer_ && !configuredOnce_) {
        if (!client_.roundtrip()) return false;
    }
    return layer_ != nullptr && client_.roundtrip();
}

void LayerSurface::configured(std::uint32_t serial, std::uint32_t width, std::uint32_t height) {
    zwlr_layer_surface_v1_ack_configure(layer_, serial);
    width_ = width ? static_cast<int>(width) : options_.width;
    height_ = height ? static_cast<int>(height) : options_.height;
    configuredOnce_ = true;
    draw();
}

void LayerSurface::draw() {
    if (!buffer_ || buffer_->width() != width_ || buffer_->height() != height_) {
        buffer_ = ShmBuffer::make(client_.shm(), width_, height_);
    }
    if (!buffer_) return;
    if (painter_) painter_(buffer_->pixels(), width_, height_, buffer_->stride());
    wl_surface_attach(surface_, buffer_->buffer(), 0, 0);
    wl_surface_damage(surface_, 0, 0, width_, height_);
    wl_surface_commit(surface_);
    client_.flush();
}

void LayerSurface::closed() { hide(); }

void LayerSurface::hide() {
    if (layer_) zwlr_layer_surface_v1_destroy(layer_);
    if (surface_) wl_surface_destroy(surface_);
    layer_ = nullptr;
    surface_ = nullptr;
    buffer_.reset();
    client_.flush();
}

}  // namespace lumart::wayland
