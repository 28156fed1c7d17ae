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
    observers_ = std::move(next);
    return registration;
}

void NotificationCenter::removeObserver(const ObserverHandle& handle) {
    if (!handle) return;
    handle->removed.store(true, std::memory_order_release);
    std::lock_guard lock(mutex_);
    auto next = std::make_shared<ObserverList>(*observers_);
    next->erase(std::remove(next->begin(), next->end(), handle), next->end());
    observers_ = std::move(next);
}

void NotificationCenter::post(const QString& name, const void* object, std::any userInfo) {
    post(Notification{name, object, std::move(userInfo)});
}

void NotificationCenter::post(Notification notification) {
    if (MainQueue::isMainThread()) {
        deliver(notification);
        return;
    }
    MainQueue::post([this, n = std::move(notification)] { deliver(n); });
}

void NotificationCenter::deliver(const Notification& notification) const {
    std::shared_ptr<const ObserverList> snapshot;
    {
        std::lock_guard lock(mutex_);
        snapshot = observers_;
    }
    for (const ObserverHandle& observer : *snapshot) {
        if (observer->removed.load(std::memory_order_acquire)) continue;
        if (!observer->name.isEmpty() && observer->name != notification.name) continue;
        if (observer->sender != nullptr && observer->sender != notification.object) continue;
        observer->block(notification);
    }
}
