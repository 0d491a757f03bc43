#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/wayland/claims.h"
#include "platform/wayland/sway_ipc.h"

namespace lumart::wayland {

bool startClaimGuard(const std::string& swaySocket) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (pid == 0) {
        ::close(ends[1]);
        ::setsid();
        std::signal(SIGINT, SIG_IGN);
        std::signal(SIGTERM, SIG_IGN);
        std::signal(SIGHUP, SIG_IGN);
        std::signal(SIGPIPE, SIG_IGN);
        // Nothing is ever written: the read returns when the agent's end closes.
        char byte;
        for (;;) {
            const ssize_t n = ::read(ends[0], &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
        }
        std::string reason;
        if (auto ipc = SwayIpc::connect(swaySocket, reason))
            ipc->request(IpcType::runCommand, releaseAll());
        ::_exit(0);
    }
    ::close(ends[0]);
    // The write end stays open, unused, for the agent's whole life; exec'd children do not get it.
    return true;
}

}  // namespace lumart::wayland
