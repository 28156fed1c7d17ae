#include "NotificationCenter.h"

#include "MainQueue.h"

#include <algorithm>
#include <atomic>

struct NotificationCenter::Registration {
    QString name;
    const void* sender;
    Block block;
    std::atomic<bool> removed{false};
};

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverHandle NotificationCenter::addObserver(const QString& name,
                                                                   const void* sender,
                                                                   Block block) {
    auto registration = std::make_shared<Registration>();
    registration->name = name;
    registration->sender = sender;
    registration->block = std::move(block);
    std::lock_guard lock(mutex_);
    auto next = std::make_shared<ObserverList>(*observers_);
    next->push_back(registration);
    publish(std::move(next));
    return registration;
}

void NotificationCenter::removeObserver(const ObserverHandle& handle) {
    if (!handle) return;
    handle->removed.store(true, std::memory_order_release);
    std::lock_guard lock(mutex_);
    auto next = std::make_shared<ObserverList>(*observers_);
    next->erase(std::remove(next->begin(), next->end(), handle), next->end());
    publish(std::move(next));
}

// Called with `mutex_` held. Versions are unique across centres: a centre made where a
// destroyed one stood must not pass for it in a thread's cache.
void NotificationCenter::publish(std::shared_ptr<const ObserverList> list) {
    static std::atomic<uint64_t> lastVersion{0};
    observers_ = std::move(list);
    version_.store(lastVersion.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_release);
}

// Each thread keeps the last list it read and takes the lock only when the list has
// changed since, so a stream of posts costs neither a lock nor a reference count each.
// A list replaced while a delivery on the thread still walks it is kept until the
// outermost delivery ends.
struct NotificationCenter::ThreadCache {
    const NotificationCenter* center = nullptr;
    uint64_t version = 0;
    std::shared_ptr<const ObserverList> list;
    int delivering = 0;
    std::vector<std::shared_ptr<const ObserverList>> retired;
};

const NotificationCenter::ObserverList& NotificationCenter::snapshot(ThreadCache& cache) const {
    const uint64_t version = version_.load(std::memory_order_acquire);
    if (cache.center != this || cache.version != version || !cache.list) {
        if (cache.delivering > 0 && cache.list) cache.retired.push_back(std::move(cache.list));
        std::lock_guard lock(mutex_);
        cache.center = this;
        cache.version = version_.load(std::memory_order_relaxed);
        cache.list = observers_;
    }
    return *cache.list;
}

void NotificationCenter::post(const QString& name, const void* object, std::any userInfo) {
    post(Notification{name, object, std::move(userInfo)});
}

void NotificationCenter::post(Notification&& notification) {
    if (MainQueue::isMainThread()) {
        deliver(notification);
        return;
    }
    MainQueue::post([this, n = std::move(notification)] { deliver(n); });
}

// Off the main thread the queued notification owns a copy of the info.
void NotificationCenter::postLent(Notification&& notification) {
    if (MainQueue::isMainThread()) {
        deliver(notification);
        return;
    }
    post(Notification(std::as_const(notification)));
}

void NotificationCenter::deliver(const Notification& notification) const {
    thread_local ThreadCache cache;
    struct Delivering {
        explicit Delivering(ThreadCache& c) : cache(c) { ++cache.delivering; }
        ~Delivering() {
            if (--cache.delivering == 0) cache.retired.clear();
        }
        ThreadCache& cache;
    } delivering(cache);
    for (const ObserverHandle& observer : snapshot(cache)) {
        if (observer->removed.load(std::memory_order_acquire)) continue;
        // Names shared by reference compare by identity first.
        const bool named = observer->name.isEmpty() ||
                           observer->name.constData() == notification.name.constData() ||
                           observer->name == notification.name;
        if (!named) continue;
        if (observer->sender != nullptr && observer->sender != notification.object) continue;
        observer->block(notification);
    }
}
