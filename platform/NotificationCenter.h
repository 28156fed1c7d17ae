#pragma once

#include <QString>

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

// One posted notification: a name, an optional sender and a typed user info.
struct Notification {
    QString name;
    const void* object = nullptr;
    // The info it owns. One delivered where it was posted only borrows its info from the
    // poster, and this stays empty: read the info through info<T>().
    std::any userInfo;

    Notification() = default;
    Notification(QString name, const void* object, std::any userInfo = {})
        : name(std::move(name)), object(object), userInfo(std::move(userInfo)) {}
    // A copy owns its info, so an observer may keep one past the delivery.
    Notification(const Notification& other)
        : name(other.name), object(other.object),
          userInfo(other.lent_ ? other.own_(other.lent_) : other.userInfo) {}
    Notification(Notification&& other)
        : name(std::move(other.name)), object(other.object),
          userInfo(other.lent_ ? other.own_(other.lent_) : std::move(other.userInfo)) {}
    Notification& operator=(Notification other) {
        name = std::move(other.name), object = other.object, userInfo = std::move(other.userInfo);
        return *this;
    }

    // The user info as T, or nullptr when it holds something else (or nothing).
    template <typename T>
    const T* info() const {
        if (lent_ == nullptr) return std::any_cast<T>(&userInfo);
        return *lentType_ == typeid(T) ? static_cast<const T*>(lent_) : nullptr;
    }

private:
    friend class NotificationCenter;
    template <typename T>
    Notification(QString name, const void* object, const T* lent)
        : name(std::move(name)), object(object), lent_(lent), lentType_(&typeid(T)),
          own_([](const void* p) { return std::any(*static_cast<const T*>(p)); }) {}

    const void* lent_ = nullptr;
    const std::type_info* lentType_ = nullptr;
    std::any (*own_)(const void*) = nullptr;
};

// A process-wide centre of named notifications. Every observer is bound to the main
// queue: a notification posted on the main thread reaches its observers synchronously,
// in the order they were added, before post() returns; one posted on another thread is
// handed to the main thread and delivered there in posting order.
//
// Thread safety: every member may be called from any thread. Observers may add or
// remove observers (themselves included) while a notification is being delivered; a
// removed observer is not called again, not even for the notification under way.
class NotificationCenter {
public:
    using Block = std::function<void(const Notification&)>;
    struct Registration;
    // What addObserver returns; removeObserver takes it back. Holding it does not keep
    // the observer registered.
    using ObserverHandle = std::shared_ptr<Registration>;

    static NotificationCenter& defaultCenter();

    // Observes notifications called `name` (an empty name: every notification) from
    // `sender` (nullptr: any sender), delivered on the main queue.
    ObserverHandle addObserver(const QString& name, const void* sender, Block block);
    void removeObserver(const ObserverHandle& handle);

    // Posted on the main thread, the info is lent to the observers for the delivery:
    // neither moved nor copied, unless an observer keeps a copy of the notification.
    template <typename Info>
        requires(!std::is_same_v<std::decay_t<Info>, std::any>)
    void post(const QString& name, const void* object, Info&& userInfo) {
        const std::decay_t<Info>& info = userInfo;
        postLent(Notification(name, object, &info));
    }
    void post(const QString& name, const void* object, std::any userInfo);
    void post(Notification&& notification);

private:
    using ObserverList = std::vector<ObserverHandle>;
    struct ThreadCache;
    void deliver(const Notification& notification) const;
    void postLent(Notification&& notification);
    void publish(std::shared_ptr<const ObserverList> list);
    const ObserverList& snapshot(ThreadCache& cache) const;

    // Guards `observers_`; the list itself is immutable once published, so delivery
    // iterates a snapshot without holding the lock. `version_` changes with every
    // publication, so a thread can keep its last snapshot until then.
    mutable std::mutex mutex_;
    std::shared_ptr<const ObserverList> observers_ = std::make_shared<ObserverList>();
    std::atomic<uint64_t> version_{0};
};
