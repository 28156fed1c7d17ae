#pragma once

#include <functional>

// The main queue: work handed to the thread that runs the application's event loop.
// Without an application object there is no main loop, and the calling thread counts
// as the main thread (tools and tests that run without one).
namespace MainQueue {

// True on the thread of the application object, or always when there is none.
bool isMainThread();

// Runs `work` on the main thread's event loop, after the current event; never inline.
// Without an application object `work` runs at once.
void post(std::function<void()> work);

}  // namespace MainQueue
