// A stand-in for a disk that is slow to flush, loaded into a program under test with LD_PRELOAD:
// while the file named by LUMART_E2E_DISK_GATE exists, every fsync waits; once it is removed,
// each goes on to the real one. Without the variable, fsync is the real one at once.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

extern "C" int fsync(int fd) {
    if (const char* gate = std::getenv("LUMART_E2E_DISK_GATE")) {
        while (::access(gate, F_OK) == 0)
            ::usleep(2000);
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}
