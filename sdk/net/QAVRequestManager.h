#pragma once

#include "QAVError.h"
#include "QAVPoolTasks.h"
#include "QAVReachability.h"
#include "QAVRequest.h"
#include "QAVRequestClaim.h"
#include "QAVURLRequest.h"
#include "NotificationCenter.h"

#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;
class QTimer;

// Whether the queue's bounds may drop a request saved by this run.
enum class QAVQueueRetention { Droppable, KeptThisRun };

// Sends the SDK's HTTP requests, and keeps "eventual" requests on disk until the
// collector has answered them.
//
// Threads: the send operations may be called from any thread. Every callback runs on
// the manager's request queue (at most 3 at once), never on the caller's thread, except
// that a refusal of a plain or eventual send (none, none) may be answered on the
// caller's thread before the call returns. The start-up sweep fires on the event loop
// of the thread that made the manager, 1.0 s later, and does its work on a low-priority
// pool; a manager made on a thread whose event loop never runs never sweeps. A transfer
// and its callback hold one of the queue's 3 threads: a callback that blocks waiting for
// another send's callback can starve the queue.
//
// Errors handed to callbacks: transport failures in NSURLErrorDomain (codes in
// QAVError.h; -1001, -1005 and -1009 leave an eventual request for the next sweep, as
// does every other code of that domain), and statuses of 400 and above in
// QAVHTTPErrorDomain with the decoded body as failure reason. The decoded body comes
// with an HTTP error as well.
//
// The queue: a request file is claimed (locked) by the one sender that holds it, so
// several processes may share the folder. A transport failure leaves the request with
// a retry delay beside it (QAVRetryState); later sweeps come when the earliest delay
// ends, and at once when the network becomes reachable. Each sweep holds the folder to
// the bounds of QAVSettings, dropping the oldest requests first; a file that does not
// decode is moved to rejectedFolder().
class QAVRequestManager {
public:
    // The one manager of the process, made on first use (thread-safe) and never freed.
    // Made by any path, it is shut down with kExitDeadline when the application object
    // is destroyed, and at exit() for a host that never destroys it.
    static QAVRequestManager& defaultManager();
    // What the running transfers get to finish when the process ends.
    static constexpr std::chrono::milliseconds kExitDeadline{1000};

    // "WiFi", "WWAN" or "-" from the default manager's reachability.
    static QString networkType();
    // A new mutable GET request for `url` with a 20-second timeout.
    static std::shared_ptr<QAVMutableURLRequest> generalRequestWithURL(const QString& url);

    // The requests folder (the SDK data folder, then "requests") and one id's file in it.
    // The folder is made (mode 0700) with the first saved request.
    static QString reqSaveFolder();
    // Where files that do not decode are kept: "rejected" beside the requests folder.
    static QString rejectedFolder();
    static QString reqSavePath(const QString& id);
    // Writes the request to the file of a new id and returns the id; an empty string when
    // it was not written.
    static QString saveReq(const QAVURLRequestPtr& request);
    // Deletes the file of `id` and logs whether that worked.
    static void deleteReq(const QString& id);

    // Forward to the default manager: sendRequestOnQueue, and sendEventuallyRequest
    // without an id.
    static void sendRequest(const QAVURLRequestPtr& request, QAVCallback callback);
    // The eventual send returns whether the request was saved.
    static bool sendEventuallyRequest(const QAVURLRequestPtr& request, QAVCallback callback,
                                      QAVQueueRetention retention = QAVQueueRetention::Droppable);
    // Stops the default manager, when one was made (see shutdown).
    static void shutdownDefaultManager(std::chrono::milliseconds deadline);

    // Makes a manager (the system's `init`): its reachability, its request queue, the
    // requests folder when missing, and the sweep 1.0 s later on this thread's event loop.
    // Destroying a manager waits for its transfers; destroy it on the thread that made it.
    QAVRequestManager();
    // The same, with the sweep on the network's return watching `network` in place of
    // the Internet connection in general.
    explicit QAVRequestManager(std::unique_ptr<QAVReachability> network);
    // Ends the manager's work before the process ends: no further sweep or transfer, the
    // running transfers get `deadline` to finish and are then cancelled (their requests
    // stay saved), and every task has ended when it returns. Later sends are refused.
    // Call it on the thread that made the manager.
    void shutdown(std::chrono::milliseconds deadline);
    ~QAVRequestManager();
    QAVRequestManager(const QAVRequestManager&) = delete;
    QAVRequestManager& operator=(const QAVRequestManager&) = delete;

    // The plain send (the system's instance `sendRequest:withCallback:`): one attempt.
    // A mutable request gets the header "QAV_SDK_VERSION" first.
    void sendRequestOnQueue(const QAVURLRequestPtr& request, QAVCallback callback);

    // The eventual send. Without an id the request is saved under a new id first; with
    // an id and no request, that id's file is read; with both, the request is sent as
    // that id without touching the file. After the send the file is deleted unless the
    // outcome was a transport error. An id already in flight is refused.
    void sendEventuallyRequest(const QAVURLRequestPtr& request, const QString& id,
                               QAVCallback callback);

    // The start-up sweep: sends every entry of the requests folder once, from the
    // low-priority pool. Returns at once.
    void sendAllEventuallyRequests();
    // Work that every sweep does first, on the sweep's thread (saved crash records
    // become requests there).
    void addSweepStep(std::function<void()> step);

    // Entry names the last sweep found.
    QStringList eventuallyReqFiles() const;
    void setEventuallyReqFiles(const QStringList& files);
    // Ids of the eventual requests now in flight.
    QStringList eventuallyReqIDs() const;
    QThreadPool* requestQueue() { return &requestQueue_; }
    // The low-priority queue the sweep runs on.
    QThreadPool* sweepQueue() { return &sweepQueue_; }
    QAVReachability* reachability() const { return reachability_.get(); }

private:
    enum class SweepKind { Due, Forced };
    // Marks `id` in flight unless it is already; one step, so two sends of one id cannot
    // both pass.
    bool claim(const QString& id);
    // saveReq under a given id, claimed; an invalid claim when nothing was written.
    static QAVRequestClaim saveReqAs(const QAVURLRequestPtr& request, const QString& id);
    void release(const QString& id);
    bool sendEventuallyRequestAs(const QAVURLRequestPtr& request, const QString& id,
                                 QAVCallback callback);
    // Starts the transfer, which then answers `callback` (moved from); false, with
    // `callback` untouched, when the request is refused.
    bool queueTransfer(const QAVURLRequestPtr& request, QAVCallback& callback);
    void send(const QAVURLRequestPtr& request, const QString& id,
              std::shared_ptr<QAVRequestClaim> file, QAVCallback callback);
    void noteTransportFailure(const QString& id);
    void sweep(SweepKind kind);
    void sweepNow(SweepKind kind);
    // A sweep in `seconds` (sooner when one is already due sooner); any thread.
    void scheduleSweep(qint64 seconds);
    void watchReachability(std::unique_ptr<QAVReachability> network);

    std::unique_ptr<QAVReachability> reachability_;

    mutable std::mutex filesMutex_;  // guards eventuallyReqFiles_, sweepSteps_
    QStringList eventuallyReqFiles_;
    std::vector<std::function<void()>> sweepSteps_;
    mutable std::mutex idsMutex_;  // guards eventuallyReqIDs_
    QStringList eventuallyReqIDs_;

    std::atomic<bool> stopping_{false};
    std::atomic<bool> cancel_{false};  // read by the running transfers

    // Lives on the creating thread and carries the delayed sweeps; deleting it cancels them.
    std::unique_ptr<QObject> timerContext_;
    QTimer* sweepTimer_ = nullptr;  // child of timerContext_
    // Watched on the creating thread, for the sweep when the network comes back.
    std::unique_ptr<QAVReachability> retryReachability_;
    NotificationCenter::ObserverHandle reachabilityObserver_{};
    bool wasReachable_ = true;
    QAVPoolTasks requestTasks_;
    QAVPoolTasks sweepTasks_;
    // Declared last: destroyed first, so no task outlives the members it uses.
    QThreadPool requestQueue_;
    QThreadPool sweepQueue_;
};
