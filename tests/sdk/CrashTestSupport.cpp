#include "CrashTestSupport.h"

#include <QJsonDocument>
#include <QMetaObject>

#include <cstdlib>

namespace sdktest {

EventLoopThread::EventLoopThread() : context_(new QObject) {
    context_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.start();
}

EventLoopThread::~EventLoopThread() {
    thread_.quit();
    thread_.wait();
}

void EventLoopThread::post(std::function<void()> work) {
    QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

EnvSwitch::EnvSwitch(const char* name, const std::optional<QByteArray>& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = QByteArray(old);
    if (value) ::setenv(name, value->constData(), 1);
    else ::unsetenv(name);
}

EnvSwitch::~EnvSwitch() {
    if (previous_) ::setenv(name_.constData(), previous_->constData(), 1);
    else ::unsetenv(name_.constData());
}

QJsonObject bodyObject(const TestCollector::Request& request) {
    return QJsonDocument::fromJson(request.body).object();
}

}  // namespace sdktest
