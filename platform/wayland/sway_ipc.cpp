#include "platform/wayland/sway_ipc.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace lumart::wayland {

namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t kHeader = sizeof(kMagic) + 8;

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool readAll(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<SwayIpc> SwayIpc::connect(const std::string& path, std::string& reason) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        reason = "the sway socket's path is empty or too long";
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        reason = std::string("cannot make a socket: ") + std::strerror(errno);
        return std::nullopt;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        reason = "cannot reach sway at " + path + ": " + std::strerror(errno);
        ::close(fd);
        return std::nullopt;
    }
    return SwayIpc(fd);
}

SwayIpc::SwayIpc(SwayIpc&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SwayIpc& SwayIpc::operator=(SwayIpc&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

SwayIpc::~SwayIpc() {
    if (fd_ >= 0) ::close(fd_);
}

bool SwayIpc::send(IpcType type, std::string_view payload) {
    char header[kHeader];
    std::memcpy(header, kMagic, sizeof(kMagic));
    const auto length = static_cast<std::uint32_t>(payload.size());
    const auto kind = static_cast<std::uint32_t>(type);
    std::memcpy(header + sizeof(kMagic), &length, 4);
    std::memcpy(header + sizeof(kMagic) + 4, &kind, 4);
    return writeAll(fd_, header, kHeader) && writeAll(fd_, payload.data(), payload.size());
}

std::optional<IpcMessage> SwayIpc::read() {
    char header[kHeader];
    if (!readAll(fd_, header, kHeader)) return std::nullopt;
    if (std::memcmp(header, kMagic, sizeof(kMagic)) != 0) return std::nullopt;
    std::uint32_t length = 0;
    IpcMessage message;
    std::memcpy(&length, header + sizeof(kMagic), 4);
    std::memcpy(&message.type, header + sizeof(kMagic) + 4, 4);
    message.payload.resize(length);
    if (!readAll(fd_, message.payload.data(), length)) return std::nullopt;
    return message;
}

std::optional<std::string> SwayIpc::request(IpcType type, std::string_view payload) {
    if (!send(type, payload)) return std::nullopt;
    for (;;) {
        auto message = read();
        if (!message) return std::nullopt;
        if ((message->type & kIpcEventBit) == 0) return std::move(message->payload);
    }
}

bool commandsSucceeded(std::string_view reply) {
    const auto results = nlohmann::json::parse(reply, nullptr, false);
    if (!results.is_array() || results.empty()) return false;
    for (const auto& result : results) {
        if (!result.is_object() || !result.value("success", false)) return false;
    }
    return true;
}

}  // namespace lumart::wayland
