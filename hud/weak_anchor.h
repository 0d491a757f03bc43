// A weak reference for blocks queued on the main queue: the owner keeps an anchor, each block a
// `std::weak_ptr` to it; once the owner is gone, lock() gives nothing and the block does nothing.
// Main thread only, like everything it anchors (the HUD controller, the application delegate).
#pragma once

#include <memory>

namespace lumart {

template <class T>
class WeakAnchor {
public:
    explicit WeakAnchor(T* owner) : anchor_(std::make_shared<T*>(owner)) {}
    WeakAnchor(const WeakAnchor&) = delete;
    WeakAnchor& operator=(const WeakAnchor&) = delete;
    std::weak_ptr<T*> weak() const { return anchor_; }

private:
    std::shared_ptr<T*> anchor_;
};

}  // namespace lumart
