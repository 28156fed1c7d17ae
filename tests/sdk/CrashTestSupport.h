#pragma once

#include "TestCollector.h"

#include <QJsonObject>
#include <QObject>
#include <QThread>

#include <functional>
#include <optional>

namespace sdktest {

// A Qt thread with its own running event loop, for code that must run on one.
class EventLoopThread {
public:
    EventLoopThread();
    ~EventLoopThread();
    // Runs `work` on the thread's event loop, later.
    void post(std::function<void()> work);

private:
    QThread thread_;
    QObject* context_;
};

// Sets an environment variable for its lifetime (absent value: unset).
class EnvSwitch {
public:
    EnvSwitch(const char* name, const std::optional<QByteArray>& value);
    ~EnvSwitch();

private:
    QByteArray name_;
    std::optional<QByteArray> previous_;
};

// The JSON object a collector request carried as its body.
QJsonObject bodyObject(const TestCollector::Request& request);

}  // namespace sdktest
