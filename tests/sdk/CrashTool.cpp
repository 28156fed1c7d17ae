// A host process for the crash tests: it starts the SDK, then dies or waits.
//
//   qav_crash_tool uncaught REASON   installs the handler and throws REASON from main,
//                                    uncaught (on the main thread, or "thread:" first
//                                    for a plain thread)
//   qav_crash_tool launch KEY        QAV::handleCrashWithKey, then waits for the sweep
//   qav_crash_tool sweep             waits for the start-up sweep and its sends; exits 0
//                                    when the requests folder is then empty
// The collector comes from QAV_COLLECTOR_URL.
#include "QAV.h"
#include "QAVCrashHandler.h"
#include "QAVRequestManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <stdexcept>
#include <thread>

namespace {

constexpr int kPollMs = 50;
constexpr int kGiveUpMs = 15000;
constexpr int kSweepDelayMs = 1000;

bool requestsFolderEmpty() {
    return QDir(QAVRequestManager::reqSaveFolder())
        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
        .isEmpty();
}

// Exits once the sweep has had its turn and the folder is empty, or gives up.
int waitForEmptyFolder(QCoreApplication& app) {
    QTimer poll;
    int waited = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        waited += kPollMs;
        if (waited > kSweepDelayMs && requestsFolderEmpty()) app.exit(0);
        else if (waited > kGiveUpMs) app.exit(1);
    });
    poll.start(kPollMs);
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == "uncaught") {
        QAVCrashHandler::installQAVUncaughtExceptionHandler();
        const std::string reason = args.value(2).toStdString();
        if (reason.rfind("thread:", 0) == 0) {
            std::thread([reason] { throw std::runtime_error(reason); }).join();
            return 0;
        }
        throw std::runtime_error(reason);
    }
    if (mode == "launch") {
        QAV::handleCrashWithKey(args.value(2));
        return waitForEmptyFolder(app);
    }
    if (mode == "sweep") {
        QAVRequestManager::defaultManager();
        return waitForEmptyFolder(app);
    }
    return 2;
}
