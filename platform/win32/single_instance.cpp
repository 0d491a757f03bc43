#include "platform/win32/single_instance.h"

namespace lumart::win32 {

SingleInstance::SingleInstance() {
    mutex_ = CreateMutexW(nullptr, TRUE, L"Local\\LumartYon.Agent");
    // The mutex exists already: another agent made it (and we do not own it).
    claimed_ = mutex_ != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
}

SingleInstance::~SingleInstance() {
    if (!mutex_) return;
    if (claimed_) ReleaseMutex(mutex_);
    CloseHandle(mutex_);
}

}  // namespace lumart::win32
