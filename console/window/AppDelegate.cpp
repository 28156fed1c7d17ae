#include "AppDelegate.h"

#include "QAVUSBLoger.h"

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent), sink_(session_.addSink(std::make_unique<TextStoreSink>())) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::setLogger(std::unique_ptr<QAVUSBLoger> logger) {
    session_.setLogger(std::move(logger));
}
