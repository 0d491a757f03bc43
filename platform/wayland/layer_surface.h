// One surface of the agent's own on the overlay layer (wlroots' layer shell), above every window,
// bars and full-screen ones included, never taking the keyboard. The teaching overlay and the
// message panel are each one. It exists while shown: hiding destroys it, so nothing of it is
// left to take a click. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"

struct wl_surface;
struct wl_output;
struct zwlr_layer_surface_v1;

namespace lumart::wayland {

class WaylandClient;
class ShmBuffer;

struct LayerSurfaceOptions {
    std::string nameSpace;  // what the compositor calls the surface ("lumart-yon-panel")
    // Covering the whole output (the size is the compositor's), or a fixed size at `margins`'
    // top-left offset within the output.
    bool fillOutput = false;
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    bool takesPointer = true;     // false: clicks fall through to what lies beneath
    wl_output* output = nullptr;  // none: the compositor's focused output
};

class LayerSurface {
public:
    // Paints the surface's pixels (premultiplied ARGB, `stride` bytes a row) before each show.
    using Painter = std::function<void(unsigned char* pixels, int width, int height, int stride)>;

    LayerSurface(WaylandClient& client, Painter painter);
    ~LayerSurface();
    LayerSurface(const LayerSurface&) = delete;
    LayerSurface& operator=(const LayerSurface&) = delete;

    // Shows it on its output, replacing what was shown; waits for the compositor's first
    // configure so that the surface is mapped when this returns. False without a layer shell.
    bool show(const LayerSurfaceOptions& options);
    void hide();
    bool shown() const { return layer_ != nullptr; }
    wl_surface* surface() const { return surface_; }
    // The size the compositor gave it.
    int width() const { return width_; }
    int height() const { return height_; }

    // Layer-surface callbacks, public for the C listener only.
    void configured(std::uint32_t serial, std::uint32_t width, std::uint32_t height);
    void closed();

private:
    void draw();

    WaylandClient& client_;
    Painter painter_;
    LayerSurfaceOptions options_;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    std::unique_ptr<ShmBuffer> buffer_;
    bool configuredOnce_ = false;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace lumart::wayland
