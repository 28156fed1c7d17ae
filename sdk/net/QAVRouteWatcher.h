#pragma once

#include <functional>
#include <memory>

// Watches the kernel's routes, addresses and links, and calls `onChange` on the thread
// that made the watcher, from its event loop, after each batch of changes. Destroying
// the watcher stops the watch; destroy it on the thread that made it.
class QAVRouteWatcher {
public:
    virtual ~QAVRouteWatcher() = default;
    // None when the thread has no event loop or the platform gives no change events.
    static std::unique_ptr<QAVRouteWatcher> start(std::function<void()> onChange);
};
