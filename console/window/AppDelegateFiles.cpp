// The delegate's files: the saved log and the recorded capture.
#include "AppDelegate.h"

#include "LogTextStore.h"
#include "QAVUSBLoger.h"
#include "RelayRecorder.h"

#include <QSaveFile>

bool AppDelegate::saveLog(const QString& path) {
    const LogTextStore* store = logView() ? logView()->textStorage() : nullptr;
    const QByteArray text = store ? store->text().toUtf8() : QByteArray();
    // Written aside and renamed into place: a log that cannot be written whole leaves
    // what was there before.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit()) return true;
    logStat(tr("cannot write %1: %2").arg(path, file.errorString()));
    return false;
}

bool AppDelegate::startRecording(const QString& folder) {
    stopRecording();
    auto recorder = std::make_unique<RelayRecorder>(folder, [this](const QString& reason) {
        logStat(reason);
    });
    if (!recorder->prepare()) {
        logStat(recorder->error());
        return false;
    }
    recorder_ = std::move(recorder);
    if (logger())
        logger()->service().setStreamTap([this](const QString& udid) { return recorder_->tapFor(udid); });
    return true;
}

void AppDelegate::stopRecording() {
    if (logger()) logger()->service().setStreamTap({});
    recorder_.reset();
}
