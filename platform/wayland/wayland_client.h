// The agent's own connection to the compositor (apart from Qt's, which draws the tray's alert):
// the globals the wlroots protocols need, the seat's pointer as it moves over the agent's layer
// surfaces, and shared-memory buffers for them. Main thread only; the main loop dispatches the
// connection when its descriptor is readable, and every sender flushes what it sent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_pointer;
struct wl_surface;
struct wl_buffer;
struct wl_output;
struct zwlr_layer_shell_v1;
struct zwlr_virtual_pointer_manager_v1;
struct zwp_virtual_keyboard_manager_v1;

namespace lumart::wayland {

// What the pointer did over one of the agent's surfaces, in that surface's coordinates.
struct SurfacePointerEvent {
    wl_surface* surface = nullptr;
    double x = 0;
    double y = 0;
    std::uint32_t button = 0;  // a Linux input code, BTN_LEFT = 0x110
    bool pressed = false;
};

class WaylandClient {
public:
    // Connects to $WAYLAND_DISPLAY and binds the globals; nothing, with `reason` filled, when
    // the display cannot be reached or lacks the virtual pointer or keyboard. The layer shell is
    // optional: without it there is no overlay and no panel.
    // `needsVirtualInput` false (KWin, which has neither): only the layer shell's surfaces are
    // drawn, and the pointer and keyboard managers stay null.
    static std::unique_ptr<WaylandClient> connect(std::string& reason,
                                                  bool needsVirtualInput = true);
    ~WaylandClient();
    WaylandClient(const WaylandClient&) = delete;
    WaylandClient& operator=(const WaylandClient&) = delete;

    int fd() const;
    // Reads what is there and dispatches it; false when the connection is gone.
    bool dispatch();
    void flush();
    // Waits until the compositor has handled every request sent so far.
    bool roundtrip();

    wl_display* display() const { return display_; }
    wl_compositor* compositor() const { return compositor_; }
    wl_shm* shm() const { return shm_; }
    wl_seat* seat() const { return seat_; }
    zwlr_layer_shell_v1* layerShell() const { return layerShell_; }
    zwlr_virtual_pointer_manager_v1* pointerManager() const { return pointerManager_; }
    zwp_virtual_keyboard_manager_v1* keyboardManager() const { return keyboardManager_; }

    // The output the compositor names `name` (wl_output version 4), or nothing: a compositor
    // that names none puts a surface made for no output on its focused one.
    wl_output* outputNamed(std::string_view name) const;

    // Hears each button of the seat's pointer over one of the agent's surfaces.
    void onPointerButton(std::function<void(const SurfacePointerEvent&)> heard) {
        pointerButton_ = std::move(heard);
    }

    // Registry and seat callbacks, public for the C listeners only.
    void global(wl_registry* registry, std::uint32_t name, const char* interface,
                std::uint32_t version);
    void globalRemoved(std::uint32_t name);
    void outputName(wl_output* output, const char* name);
    void seatCapabilities(std::uint32_t capabilities);
    void pointerEnter(wl_surface* surface, double x, double y);
    void pointerMotion(double x, double y);
    void pointerButtonEvent(std::uint32_t button, std::uint32_t state);

private:
    WaylandClient() = default;

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    zwlr_virtual_pointer_manager_v1* pointerManager_ = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboardManager_ = nullptr;
    struct Output {
        std::uint32_t global = 0;
        wl_output* output = nullptr;
        std::string name;
    };
    std::vector<Output> outputs_;
    wl_surface* pointerSurface_ = nullptr;
    double pointerX_ = 0;
    double pointerY_ = 0;
    std::function<void(const SurfacePointerEvent&)> pointerButton_;
};

// A buffer of `width` x `height` ARGB pixels in shared memory, premultiplied, as QImage's
// Format_ARGB32_Premultiplied lays them out on a little-endian machine.
class ShmBuffer {
public:
    static std::unique_ptr<ShmBuffer> make(wl_shm* shm, int width, int height);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;
    wl_buffer* buffer() const { return buffer_; }
    unsigned char* pixels() const { return static_cast<unsigned char*>(data_); }
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return width_ * 4; }

private:
    ShmBuffer() = default;
    wl_buffer* buffer_ = nullptr;
    void* data_ = nullptr;
    std::size_t size_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace lumart::wayland
