#include "platform/wayland/wayland_client.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace lumart::wayland {

namespace {

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    static_cast<WaylandClient*>(data)->global(registry, name, interface, version);
}
void onGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    static_cast<WaylandClient*>(data)->globalRemoved(name);
}
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

void onOutputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                      std::int32_t, const char*, const char*, std::int32_t) {}
void onOutputMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
void onOutputDone(void*, wl_output*) {}
void onOutputScale(void*, wl_output*, std::int32_t) {}
void onOutputName(void* data, wl_output* output, const char* name) {
    static_cast<WaylandClient*>(data)->outputName(output, name);
}
void onOutputDescription(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener = {onOutputGeometry, onOutputMode, onOutputDone,
                                            onOutputScale,    onOutputName, onOutputDescription};

void onSeatCapabilities(void* data, wl_seat*, std::uint32_t capabilities) {
    static_cast<WaylandClient*>(data)->seatCapabilities(capabilities);
}
void onSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {onSeatCapabilities, onSeatName};

void onEnter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x,
             wl_fixed_t y) {
    static_cast<WaylandClient*>(data)->pointerEnter(surface, wl_fixed_to_double(x),
                                                    wl_fixed_to_double(y));
}
void onLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
    static_cast<WaylandClient*>(data)->pointerEnter(nullptr, 0, 0);
}
void onMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    static_cast<WaylandClient*>(data)->pointerMotion(wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void onButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
              std::uint32_t state) {
    static_cast<WaylandClient*>(data)->pointerButtonEvent(button, state);
}
void onAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void onFrame(void*, wl_pointer*) {}
void onAxisSource(void*, wl_pointer*, std::uint32_t) {}
void onAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void onAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void onAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
const wl_pointer_listener kPointerListener = {
    onEnter, onLeave,      onMotion,   onButton,       onAxis,
    onFrame, onAxisSource, onAxisStop, onAxisDiscrete, onAxisValue120};

}  // namespace

std::unique_ptr<WaylandClient> WaylandClient::connect(std::string& reason, bool needsVirtualInput) {
    std::unique_ptr<WaylandClient> client(new WaylandClient);
    client->display_ = wl_display_connect(nullptr);
    if (!client->display_) {
        reason = std::string("cannot reach the Wayland compositor: ") + std::strerror(errno);
        return nullptr;
    }
    client->registry_ = wl_display_get_registry(client->display_);
    wl_registry_add_listener(client->registry_, &kRegistryListener, client.get());
    // The globals, then the seat's capabilities that binding it brought.
    if (wl_display_roundtrip(client->display_) < 0 || wl_display_roundtrip(client->display_) < 0) {
        reason = "the Wayland compositor went away while the agent started";
        return nullptr;
    }
    if (!client->compositor_ || !client->shm_ || !client->seat_) {
        reason = "the Wayland compositor offers no compositor, shared memory or seat";
        return nullptr;
    }
    if (needsVirtualInput && (!client->pointerManager_ || !client->keyboardManager_)) {
        reason = "the Wayland compositor offers no virtual pointer or virtual keyboard "
                 "(zwlr_virtual_pointer_manager_v1, zwp_virtual_keyboard_manager_v1)";
        return nullptr;
    }
    return client;
}

WaylandClient::~WaylandClient() {
    if (display_) wl_display_disconnect(display_);
}

void WaylandClient::global(wl_registry* registry, std::uint32_t name, const char* interface,
                           std::uint32_t version) {
    const std::string_view which(interface);
    if (which == wl_compositor_interface.name) {
        compositor_ = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
    } else if (which == wl_shm_interface.name) {
        shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (which == wl_seat_interface.name && !seat_) {
        seat_ = static_cast<wl_seat*>(
            wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
        wl_seat_add_listener(seat_, &kSeatListener, this);
    } else if (which == wl_output_interface.name) {
        auto* output = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 4u)));
        wl_output_add_listener(output, &kOutputListener, this);
        outputs_.push_back(Output{name, output, {}});
    } else if (which == zwlr_layer_shell_v1_interface.name) {
        layerShell_ = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
    } else if (which == zwlr_virtual_pointer_manager_v1_interface.name) {
        pointerManager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (which == zwp_virtual_keyboard_manager_v1_interface.name) {
        keyboardManager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
}

void WaylandClient::globalRemoved(std::uint32_t name) {
    for (auto it = outputs_.begin(); it != outputs_.end(); ++it) {
        if (it->global != name) continue;
        if (wl_output_get_version(it->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
            wl_output_release(it->output);
        else
            wl_output_destroy(it->output);
        outputs_.erase(it);
        return;
    }
}

void WaylandClient::outputName(wl_output* output, const char* name) {
    for (auto& known : outputs_)
        if (known.output == output) known.name = name ? name : "";
}

wl_output* WaylandClient::outputNamed(std::string_view name) const {
    for (const auto& known : outputs_)
        if (!known.name.empty() && known.name == name) return known.output;
    return nullptr;
}

void WaylandClient::seatCapabilities(std::uint32_t capabilities) {
    const bool hasPointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (hasPointer && !pointer_) {
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &kPointerListener, this);
    } else if (!hasPointer && pointer_) {
        wl_pointer_release(pointer_);
        pointer_ = nullptr;
    }
}

void WaylandClient::pointerEnter(wl_surface* surface, double x, double y) {
    pointerSurface_ = surface;
    pointerX_ = x;
    pointerY_ = y;
}

void WaylandClient::pointerMotion(double x, double y) {
    pointerX_ = x;
    pointerY_ = y;
}

void WaylandClient::pointerButtonEvent(std::uint32_t button, std::uint32_t state) {
    if (!pointerButton_ || !pointerSurface_) return;
    pointerButton_(SurfacePointerEvent{pointerSurface_, pointerX_, pointerY_, button,
                                       state == WL_POINTER_BUTTON_STATE_PRESSED});
}

int WaylandClient::fd() const { return wl_display_get_fd(display_); }

// The descriptor may have been read dry by a round trip since the loop saw it readable, so the
// read is prepared and polled, never blocking.
bool WaylandClient::dispatch() {
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) return false;
    }
    wl_display_flush(display_);
    pollfd readable{wl_display_get_fd(display_), POLLIN, 0};
    if (::poll(&readable, 1, 0) > 0 && (readable.revents & POLLIN)) {
        if (wl_display_read_events(display_) < 0) return false;
    } else {
        wl_display_cancel_read(display_);
        if (readable.revents & (POLLHUP | POLLERR)) return false;
    }
    if (wl_display_dispatch_pending(display_) < 0) return false;
    flush();
    return true;
}

void WaylandClient::flush() { wl_display_flush(display_); }

bool WaylandClient::roundtrip() { return wl_display_roundtrip(display_) >= 0; }

std::unique_ptr<ShmBuffer> ShmBuffer::make(wl_shm* shm, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    std::unique_ptr<ShmBuffer> result(new ShmBuffer);
    result->width_ = width;
    result->height_ = height;
    result->size_ = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    const int fd = memfd_create("lumart-yon-surface", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, static_cast<off_t>(result->size_)) != 0) {
        ::close(fd);
        return nullptr;
    }
    result->data_ = mmap(nullptr, result->size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (result->data_ == MAP_FAILED) {
        result->data_ = nullptr;
        ::close(fd);
        return nullptr;
    }
    std::memset(result->data_, 0, result->size_);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(result->size_));
    result->buffer_ =
        wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    ::close(fd);
    return result;
}

ShmBuffer::~ShmBuffer() {
    if (buffer_) wl_buffer_destroy(buffer_);
    if (data_) munmap(data_, size_);
}

}  // namespace lumart::wayland
