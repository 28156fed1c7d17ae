// A host process for the queue's restart and fault tests: it sends eventual requests,
// or lets the start-up sweep deliver what earlier runs left, then exits.
//
//   qav_queue_tool send URL BODY     one eventual POST; prints "ok" or "error CODE"
//                                    (and the error's description on standard error)
//   qav_queue_tool flood URL COUNT   COUNT eventual POSTs with bodies "req-N"; prints
//                                    "saved N" as each has been saved
//   qav_queue_tool sweep             waits for the start-up sweep and its sends; exits 0
//                                    when the requests folder is then empty
//   qav_queue_tool leave URL BODY    one eventual POST, then returns from main at once;
//                                    prints the callback's outcome when it comes
#include "QAVRequestManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

constexpr int kAfterSweepMs = 1500;  // the sweep itself fires after 1000 ms

std::shared_ptr<QAVMutableURLRequest> post(const QString& url, const QByteArray& body) {
    auto r = std::make_shared<QAVMutableURLRequest>(QUrl(url));
    r->setHTTPMethod("POST");
    r->setHTTPBody(body);
    return r;
}

// The outcome of one send, as the tests read it.
void report(const std::optional<QAVError>& error) {
    if (!error) {
        std::printf("ok\n");
        return;
    }
    std::printf("error %lld\n", static_cast<long long>(error->code));
    std::fprintf(stderr, "%s\n", error->localizedDescription.toUtf8().constData());
}

// Counts callbacks and lets the main thread wait for a number of them.
struct Countdown {
    explicit Countdown(int count) : remaining(count) {}
    std::mutex mutex;
    std::condition_variable done;
    int remaining;
    void arrive() {
        std::lock_guard lock(mutex);
        if (--remaining == 0) done.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        done.wait(lock, [this] { return remaining <= 0; });
    }
};

int send(const QString& url, const QByteArray& body) {
    Countdown countdown(1);
    std::optional<QAVError> outcome;
    QAVRequestManager::sendEventuallyRequest(
        post(url, body), [&](const QAVValue&, const std::optional<QAVError>& error) {
            outcome = error;
            countdown.arrive();
        });
    countdown.wait();
    report(outcome);
    return 0;
}

// Leaves the transfer running: the manager's own stop at the process's end answers it.
int leave(const QString& url, const QByteArray& body) {
    QAVRequestManager::sendEventuallyRequest(
        post(url, body),
        [](const QAVValue&, const std::optional<QAVError>& error) { report(error); });
    return 0;
}

int flood(const QString& url, int count) {
    Countdown countdown(count);
    for (int i = 0; i < count; ++i) {
        QAVRequestManager::sendEventuallyRequest(
            post(url, "req-" + QByteArray::number(i)),
            [&](const QAVValue&, const std::optional<QAVError>&) { countdown.arrive(); });
        std::printf("saved %d\n", i);
        std::fflush(stdout);
    }
    countdown.wait();
    return 0;
}

int sweep(QCoreApplication& app) {
    QAVRequestManager& manager = QAVRequestManager::defaultManager();
    int code = 1;
    QTimer::singleShot(kAfterSweepMs, &app, [&] {
        manager.sweepQueue()->waitForDone();
        manager.requestQueue()->waitForDone();
        code = QDir(QAVRequestManager::reqSaveFolder())
                       .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                       .isEmpty()
                   ? 0
                   : 1;
        app.quit();
    });
    app.exec();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == "send") return send(args[2], args[3].toUtf8());
    if (args.size() == 4 && args[1] == "leave") return leave(args[2], args[3].toUtf8());
    if (args.size() == 4 && args[1] == "flood") return flood(args[2], args[3].toInt());
    if (args.size() == 2 && args[1] == "sweep") return sweep(app);
    std::fprintf(stderr, "usage: qav_queue_tool send URL BODY | leave URL BODY | "
                         "flood URL COUNT | sweep\n");
    return 2;
}
