#include "QAVRouteWatcher.h"

std::unique_ptr<QAVRouteWatcher> QAVRouteWatcher::start(std::function<void()>) {
    return nullptr;
}
