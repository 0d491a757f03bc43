// A connection to sway's IPC socket ($SWAYSOCK): the i3-compatible framing ("i3-ipc", a 32-bit
// length and a 32-bit type in the host's order, then a JSON payload).
//
// The agent holds two: one for commands and queries, answered in turn (the main thread asks and
// waits for the reply, which sway gives in well under a millisecond), and one subscribed to
// events, whose descriptor the main loop watches. Neither is shared between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumart::wayland {

enum class IpcType : std::uint32_t {
    runCommand = 0,
    getWorkspaces = 1,
    subscribe = 2,
    getOutputs = 3,
    getTree = 4,
    getVersion = 7,
    getBindingState = 12,
};

// Event types carry the high bit; these are the ones the agent subscribes to.
inline constexpr std::uint32_t kIpcEventBit = 0x80000000u;
inline constexpr std::uint32_t kIpcEventWorkspace = kIpcEventBit | 0;
inline constexpr std::uint32_t kIpcEventMode = kIpcEventBit | 2;
inline constexpr std::uint32_t kIpcEventOutput = kIpcEventBit | 1;
inline constexpr std::uint32_t kIpcEventWindow = kIpcEventBit | 3;
inline constexpr std::uint32_t kIpcEventBinding = kIpcEventBit | 5;
inline constexpr std::uint32_t kIpcEventShutdown = kIpcEventBit | 6;

struct IpcMessage {
    std::uint32_t type = 0;
    std::string payload;
};

class SwayIpc {
public:
    // Connects to the socket at `path`; nothing (with `reason` filled) when it cannot.
    static std::optional<SwayIpc> connect(const std::string& path, std::string& reason);
    SwayIpc(SwayIpc&& other) noexcept;
    SwayIpc& operator=(SwayIpc&& other) noexcept;
    SwayIpc(const SwayIpc&) = delete;
    SwayIpc& operator=(const SwayIpc&) = delete;
    ~SwayIpc();

    int fd() const { return fd_; }
    // Sends one message and reads messages until its reply; nothing when the socket broke.
    // Events read meanwhile (on a subscribed connection) are dropped: ask on the other one.
    std::optional<std::string> request(IpcType type, std::string_view payload);
    // Sends one message without waiting.
    bool send(IpcType type, std::string_view payload);
    // Reads one whole message, blocking until it is there; nothing when the socket broke.
    std::optional<IpcMessage> read();

private:
    explicit SwayIpc(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// The commands' reply says success for each command it ran: true when every one succeeded.
bool commandsSucceeded(std::string_view reply);

}  // namespace lumart::wayland
