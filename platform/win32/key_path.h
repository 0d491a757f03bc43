// Whether the main thread is deciding a key the keyboard hook holds. Whatever the core asks
// then is answered from what the backend keeps, never with a slow call: Windows removes a hook
// whose call overruns LowLevelHooksTimeout. The services that could read a file or ask another
// process (the workspace's names) look here and leave that work for later. Main thread only.
#pragma once

namespace lumart::win32 {

inline bool gOnKeyPath = false;

class KeyPathScope {
public:
    KeyPathScope() : outer_(gOnKeyPath) { gOnKeyPath = true; }
    ~KeyPathScope() { gOnKeyPath = outer_; }
    KeyPathScope(const KeyPathScope&) = delete;
    KeyPathScope& operator=(const KeyPathScope&) = delete;

private:
    bool outer_;
};

}  // namespace lumart::win32
