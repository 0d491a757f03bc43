// One agent per user session: a named mutex in the session's namespace, held for the life of
// the process. Main thread only.
#pragma once

#include <windows.h>

namespace lumart::win32 {

class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another agent of this session holds the mutex already.
    bool claimed() const { return claimed_; }

private:
    HANDLE mutex_ = nullptr;
    bool claimed_ = false;
};

}  // namespace lumart::win32
