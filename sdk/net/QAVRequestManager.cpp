#include "QAVRequestManager.h"

#include "QAVLog.h"
#include "QAVQueueScan.h"
#include "QAVResponseDecoding.h"
#include "QAVRetryState.h"
#include "QAVSavedRequest.h"
#include "QAVSettings.h"
#include "QAVTransfer.h"
#include "QAVUtils.h"
#include "NotificationCenter.h"
#include "ThreadNice.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace {

constexpr int kRequestQueueWidth = 3;
constexpr int kSweepDelayMs = 1000;
constexpr double kGeneralRequestTimeout = 20.0;
constexpr const char* kVersionHeader = "QAV_SDK_VERSION";
constexpr const char* kVersionValue = "1.0(Build 15)";

bool isRetriedTransportCode(qint64 code) {
    return code == NSURLErrorTimedOut || code == NSURLErrorNetworkConnectionLost ||
           code == NSURLErrorNotConnectedToInternet;
}

// The sweep's pool has one thread, which stays lowered.
constexpr int kSweepNice = 10;

// The request's URL for log lines: absolute, without its query.
QString urlForLog(const QUrl& url) {
    return url.adjusted(QUrl::RemoveQuery).toString(QUrl::FullyEncoded);
}

}  // namespace

namespace {
std::atomic<QAVRequestManager*> madeManager{nullptr};

// Requests of this process that the queue's bounds never drop (its launch report).
std::mutex keptMutex;  // guards keptIDs
QSet<QString> keptIDs;

bool isKeptThisRun(const QString& id) {
    std::lock_guard lock(keptMutex);
    return keptIDs.contains(id);
}

void stopDefaultManagerAtExit() {
    QAVRequestManager::shutdownDefaultManager(QAVRequestManager::kExitDeadline);
}
}  // namespace

QAVRequestManager& QAVRequestManager::defaultManager() {
    // Made once, and left for the process's end; shutdownDefaultManager stops its work.
    static QAVRequestManager* manager = [] {
        auto* made = new QAVRequestManager;
        madeManager = made;
        // However the manager came to be made, its request threads must be done before
        // exit() destroys what they use: when the application object goes, and at exit()
        // for a host that never destroys it. Registered after the manager has made the
        // state its tasks read, so that state is destroyed after the stop has run.
        qAddPostRoutine(stopDefaultManagerAtExit);
        std::atexit(stopDefaultManagerAtExit);
        return made;
    }();
    return *manager;
}

void QAVRequestManager::shutdownDefaultManager(std::chrono::milliseconds deadline) {
    if (QAVRequestManager* manager = madeManager.load()) manager->shutdown(deadline);
}

QString QAVRequestManager::networkType() {
    switch (defaultManager().reachability()->currentReachabilityStatus()) {
    case QAVNetworkStatusWiFi: return QStringLiteral("WiFi");
    case QAVNetworkStatusWWAN: return QStringLiteral("WWAN");
    default: return QStringLiteral("-");
    }
}

std::shared_ptr<QAVMutableURLRequest> QAVRequestManager::generalRequestWithURL(
    const QString& url) {
    QAVURLRequestFields fields;
    fields.url = QUrl(url);
    fields.cachePolicy = NSURLRequestUseProtocolCachePolicy;
    fields.timeoutInterval = kGeneralRequestTimeout;
    return std::make_shared<QAVMutableURLRequest>(std::move(fields));
}

QString QAVRequestManager::reqSaveFolder() {
    return QAVUtils::dataFolder() + QLatin1String("/requests");
}

QString QAVRequestManager::rejectedFolder() {
    return QAVUtils::dataFolder() + QLatin1String("/rejected");
}

QString QAVRequestManager::reqSavePath(const QString& id) {
    return reqSaveFolder() + QStringLiteral("/%1.req").arg(id);
}

QString QAVRequestManager::saveReq(const QAVURLRequestPtr& request) {
    const QString id = QAVUtils::generateUUID();
    return saveReqAs(request, id).isValid() ? id : QString();
}

QAVRequestClaim QAVRequestManager::saveReqAs(const QAVURLRequestPtr& request,
                                             const QString& id) {
    const QString path = reqSavePath(id);
    QAVLog("Save Request: %@", path);
    // The folders are made with the first request, so a host without reports has none.
    if (!request || !QAVUtils::makePrivateFolder(reqSaveFolder())) return {};
    return QAVSavedRequest::writeClaimed(path, *request);
}

void QAVRequestManager::deleteReq(const QString& id) {
    const QByteArray path = QFile::encodeName(reqSavePath(id));
    QAVRetryState::remove(reqSavePath(id));
    if (::unlink(path.constData()) == 0)
        QAVLog("Delete Finished Req: %@", id);
    else
        QAVLog("Fail to Delete Finished Req: %@ %@", id,
               QString::fromStdString(std::generic_category().message(errno)));
}

void QAVRequestManager::sendRequest(const QAVURLRequestPtr& request, QAVCallback callback) {
    defaultManager().sendRequestOnQueue(request, std::move(callback));
}

bool QAVRequestManager::sendEventuallyRequest(const QAVURLRequestPtr& request,
                                              QAVCallback callback, QAVQueueRetention retention) {
    const QString id = QAVUtils::generateUUID();
    if (retention == QAVQueueRetention::KeptThisRun) {
        std::lock_guard lock(keptMutex);
        keptIDs.insert(id);
    }
    return defaultManager().sendEventuallyRequestAs(request, id, std::move(callback));
}

QAVRequestManager::QAVRequestManager()
    : QAVRequestManager(QAVReachability::reachabilityForInternetConnection()) {}

QAVRequestManager::QAVRequestManager(std::unique_ptr<QAVReachability> network)
    : reachability_(QAVReachability::reachabilityForInternetConnection()),
      timerContext_(std::make_unique<QObject>()) {
    requestQueue_.setMaxThreadCount(kRequestQueueWidth);
    sweepQueue_.setMaxThreadCount(1);
    // A thread that expired on its own could be ending while the process exits.
    requestQueue_.setExpiryTimeout(-1);
    sweepQueue_.setExpiryTimeout(-1);
    sweepQueue_.setThreadPriority(QThread::LowPriority);
    QAVTransferGlobalInit();
    QAVUtils::tightenPrivateFolder(QAVUtils::dataFolder());
    QAVUtils::tightenPrivateFolder(reqSaveFolder());
    sweepTimer_ = new QTimer(timerContext_.get());
    sweepTimer_->setSingleShot(true);
    QObject::connect(sweepTimer_, &QTimer::timeout, timerContext_.get(),
                     [this] { sendAllEventuallyRequests(); });
    // A thread without an event loop never sweeps.
    if (!QAbstractEventDispatcher::instance()) return;
    sweepTimer_->start(kSweepDelayMs);
    watchReachability(std::move(network));
}

QAVRequestManager::~QAVRequestManager() {
    shutdown(std::chrono::milliseconds::max());
    if (reachabilityObserver_) NotificationCenter::defaultCenter().removeObserver(reachabilityObserver_);
    retryReachability_.reset();
    timerContext_.reset();
}

void QAVRequestManager::watchReachability(std::unique_ptr<QAVReachability> network) {
    retryReachability_ = std::move(network);
    if (!retryReachability_ || !retryReachability_->startNotifier()) {
        retryReachability_.reset();
        return;
    }
    wasReachable_ = retryReachability_->currentReachabilityStatus() != QAVNetworkStatusNone;
    reachabilityObserver_ = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kNetworkReachabilityChangedNotification), retryReachability_.get(),
        [this](const Notification&) {
            const bool reachable =
                retryReachability_->currentReachabilityStatus() != QAVNetworkStatusNone;
            // Waiting requests go at once when the network comes back.
            if (reachable && !wasReachable_) sweep(SweepKind::Forced);
            wasReachable_ = reachable;
        });
}

void QAVRequestManager::scheduleSweep(qint64 seconds) {
    if (stopping_) return;
    const int ms = static_cast<int>(std::clamp<qint64>(seconds, 0, INT_MAX / 1000) * 1000);
    QMetaObject::invokeMethod(timerContext_.get(), [this, ms] {
        if (stopping_ || !QAbstractEventDispatcher::instance()) return;
        if (!sweepTimer_->isActive() || sweepTimer_->remainingTime() > ms) sweepTimer_->start(ms);
    }, Qt::QueuedConnection);
}

void QAVRequestManager::shutdown(std::chrono::milliseconds deadline) {
    const auto forever = std::chrono::milliseconds::max();
    if (stopping_.exchange(true)) {
        sweepTasks_.waitForNone(forever);
        requestTasks_.waitForNone(forever);
        return;
    }
    // No new sweep, no new transfer; the running ones get the deadline, then are
    // cancelled, and their requests stay on disk for the next start.
    if (QThread::currentThread() == timerContext_->thread()) sweepTimer_->stop();
    // Not waitForDone(): that also ends the pools' idle threads, whose exit (their
    // thread storage freed) would then run alongside the process's own, which frees the
    // same libraries' state. Idle threads stay parked until the pools are destroyed.
    sweepTasks_.waitForNone(deadline);
    if (!requestTasks_.waitForNone(deadline)) cancel_ = true;
    sweepTasks_.waitForNone(forever);
    requestTasks_.waitForNone(forever);
}

void QAVRequestManager::sendRequestOnQueue(const QAVURLRequestPtr& request,
                                           QAVCallback callback) {
    if (!queueTransfer(request, callback) && callback) callback(std::monostate{}, std::nullopt);
}

bool QAVRequestManager::queueTransfer(const QAVURLRequestPtr& request, QAVCallback& callback) {
    if (!request) {
        QAVLog("Request is nil");
        return false;
    }
    if (!QAVHasValidHeaders(request->fields())) {
        QAVLog("Request has a header with CR, LF or NUL, ignore!");
        return false;
    }
    if (stopping_) {
        QAVLog("Request manager stopped, not sent");
        return false;
    }
    if (request->isMutable())
        static_cast<QAVMutableURLRequest&>(*request).setValueForHTTPHeaderField(kVersionValue,
                                                                               kVersionHeader);
    // The transfer reads a copy, so the caller may reuse its request at once.
    requestQueue_.start([this, running = std::make_shared<QAVPoolTasks::Running>(requestTasks_.begin()),
                         fields = request->fields(), callback = std::move(callback)] {
        const QAVTransferResult reply = QAVTransfer(fields, &cancel_);
        if (!callback) return;
        const QAVDecodedBody decoded = QAVDecodeBody(reply.response, reply.body);
        std::optional<QAVError> error = reply.error;
        if (!error) {
            error = QAVHTTPError(reply.response ? reply.response->statusCode : 0, decoded);
            if (error)
                QAVLog("HTTP Error:\n%@\nURL:%@\n%@\n", reply.response->allHeaderFields,
                       urlForLog(fields.url), QAVDescription(error->localizedFailureReason));
        }
        callback(decoded.result, error);
    });
    return true;
}

void QAVRequestManager::sendEventuallyRequest(const QAVURLRequestPtr& request,
                                              const QString& id, QAVCallback callback) {
    if (id.isEmpty()) {
        sendEventuallyRequestAs(request, QAVUtils::generateUUID(), std::move(callback));
        return;
    }
    const auto refuse = [&callback] {
        if (callback) callback(std::monostate{}, std::nullopt);
    };
    if (!claim(id)) {
        QAVLog("Req is Running:%@", id);
        return refuse();
    }
    if (request) return send(request, id, {}, std::move(callback));
    const QString path = reqSavePath(id);
    QByteArray bytes;
    QAVRequestClaim::Refusal refusal{};
    QAVRequestClaim file =
        QAVRequestClaim::open(path, QAVSavedRequest::kMaxFileSize, &bytes, &refusal);
    QAVURLRequestPtr saved = file.isValid() ? QAVSavedRequest::decode(bytes) : nullptr;
    if (!saved) {
        release(id);
        if (refusal == QAVRequestClaim::Refusal::Busy) {
            // Another process on the same folder is sending it.
            QAVLog("Req is Running:%@", id);
        } else if (refusal == QAVRequestClaim::Refusal::NotRegular) {
            QAVLog("Not a regular file, skipped: %@", path);
        } else {
            QAVLog("Request is nil or not correct formated:%@, ignore!", id);
            // Kept once, aside, instead of being tried at every start for ever.
            if (file.isValid() || refusal == QAVRequestClaim::Refusal::TooLarge)
                qavqueue::reject(path, rejectedFolder(), qavqueue::Bounds::fromSettings());
        }
        return refuse();
    }
    send(saved, id, std::make_shared<QAVRequestClaim>(std::move(file)), std::move(callback));
}

bool QAVRequestManager::sendEventuallyRequestAs(const QAVURLRequestPtr& request,
                                                const QString& id, QAVCallback callback) {
    const auto refuse = [&callback] {
        if (callback) callback(std::monostate{}, std::nullopt);
        return false;
    };
    if (!request) {
        // Nothing is written for an absent request: its file could never be sent.
        QAVLog("Request is nil or not correct formated:%@, ignore!", id);
        return refuse();
    }
    // The new id is in flight before its file exists, and the file is claimed before it
    // has its name, so no sweep of this or another process sends it a second time.
    claim(id);
    QAVRequestClaim file = saveReqAs(request, id);
    if (!file.isValid()) {
        release(id);
        QAVLog("Req can't be saved, ignore!");
        return refuse();
    }
    send(request, id, std::make_shared<QAVRequestClaim>(std::move(file)), std::move(callback));
    return true;
}

void QAVRequestManager::send(const QAVURLRequestPtr& request, const QString& id,
                             std::shared_ptr<QAVRequestClaim> file, QAVCallback callback) {
    QAVCallback onReply = [this, id, file = std::move(file), callback](
                              const QAVValue& result, const std::optional<QAVError>& error) {
        if (!error || !error->isTransportError()) {
            // Deleted before the id leaves the in-flight list and before the claim goes:
            // no sweep finds the file of a delivered request free.
            deleteReq(id);
            release(id);
        } else {
            if (file && error->code != NSURLErrorCancelled) noteTransportFailure(id);
            release(id);
            if (isRetriedTransportCode(error->code)) QAVLog("Network Error, will Retry later...");
        }
        if (callback) callback(result, error);
    };
    // A refusal (the manager stopping meanwhile) is no answer: the file stays for the
    // next start.
    if (queueTransfer(request, onReply)) return;
    release(id);
    if (callback) callback(std::monostate{}, std::nullopt);
}

void QAVRequestManager::noteTransportFailure(const QString& id) {
    const QString path = reqSavePath(id);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 minDelay = QAVSettings::retryMinDelaySeconds();
    const QAVRetryState next = QAVRetryState::read(path).value_or(QAVRetryState{})
                                   .afterFailure(now, minDelay, QAVSettings::retryMaxDelaySeconds());
    if (!next.write(path)) QAVLog("Fail to keep the retry delay of %@", id);
    // The next sweep comes no sooner than the shortest delay, so a failing request is
    // not tried in a tight loop.
    scheduleSweep(qMax(next.notBefore - now, minDelay));
}

void QAVRequestManager::sendAllEventuallyRequests() { sweep(SweepKind::Due); }

void QAVRequestManager::sweep(SweepKind kind) {
    if (stopping_) return;
    sweepQueue_.start([this, running = std::make_shared<QAVPoolTasks::Running>(sweepTasks_.begin()), kind] {
        ThreadNice::lowerCurrentThread(kSweepNice);
        sweepNow(kind);
    });
}

void QAVRequestManager::addSweepStep(std::function<void()> step) {
    std::lock_guard lock(filesMutex_);
    sweepSteps_.push_back(std::move(step));
}

void QAVRequestManager::sweepNow(SweepKind kind) {
    std::vector<std::function<void()>> steps;
    {
        std::lock_guard lock(filesMutex_);
        steps = sweepSteps_;
    }
    for (const auto& step : steps) {
        if (stopping_) return;
        step();
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qavqueue::Plan plan = qavqueue::planSweep(
        reqSaveFolder(), now, kind == SweepKind::Forced, qavqueue::Bounds::fromSettings(),
        [this](const QString& id) {
            if (isKeptThisRun(id)) return true;
            std::lock_guard lock(idsMutex_);
            return eventuallyReqIDs_.contains(id);
        });
    setEventuallyReqFiles(plan.names);
    if (plan.nextDue)
        scheduleSweep(qMax(*plan.nextDue - now, QAVSettings::retryMinDelaySeconds()));
    if (plan.names.isEmpty()) return;
    QAVLog("Send All Eventually Requests:%@", plan.names);
    for (const QString& id : plan.due) {
        if (stopping_) return;
        sendEventuallyRequest(nullptr, id, nullptr);
    }
}

QStringList QAVRequestManager::eventuallyReqFiles() const {
    std::lock_guard lock(filesMutex_);
    return eventuallyReqFiles_;
}

void QAVRequestManager::setEventuallyReqFiles(const QStringList& files) {
    std::lock_guard lock(filesMutex_);
    eventuallyReqFiles_ = files;
}

QStringList QAVRequestManager::eventuallyReqIDs() const {
    std::lock_guard lock(idsMutex_);
    return eventuallyReqIDs_;
}

bool QAVRequestManager::claim(const QString& id) {
    std::lock_guard lock(idsMutex_);
    if (eventuallyReqIDs_.contains(id)) return false;
    eventuallyReqIDs_.append(id);
    return true;
}

void QAVRequestManager::release(const QString& id) {
    std::lock_guard lock(idsMutex_);
    eventuallyReqIDs_.removeOne(id);
}
