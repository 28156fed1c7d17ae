#pragma once

#include "QAVError.h"
#include "QAVReachability.h"
#include "QAVRequest.h"
#include "QAVURLRequest.h"

#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <memory>
#include <mutex>

class QObject;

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
class QAVRequestManager {
public:
    // The one manager of the process, made on first use (thread-safe) and never freed.
    static QAVRequestManager& defaultManager();

    // "WiFi", "WWAN" or "-" from the default manager's reachability.
    static QString networkType();
    // A new mutable GET request for `url` with a 20-second timeout.
    static std::shared_ptr<QAVMutableURLRequest> generalRequestWithURL(const QString& url);

    // The requests folder (the SDK data folder, then "requests") and one id's file in it.
    static QString reqSaveFolder();
    static QString reqSavePath(const QString& id);
    // Writes the request to the file of a new id and returns the id; an empty string when
    // it was not written.
    static QString saveReq(const QAVURLRequestPtr& request);
    // Deletes the file of `id` and logs whether that worked.
    static void deleteReq(const QString& id);

    // Forward to the default manager: sendRequestOnQueue, and sendEventuallyRequest
    // without an id.
    static void sendRequest(const QAVURLRequestPtr& request, QAVCallback callback);
    static void sendEventuallyRequest(const QAVURLRequestPtr& request, QAVCallback callback);

    // Makes a manager (the system's `init`): its reachability, its request queue, the
    // requests folder when missing, and the sweep 1.0 s later on this thread's event loop.
    // Destroying a manager waits for its transfers; destroy it on the thread that made it.
    QAVRequestManager();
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
    // Marks `id` in flight unless it is already; one step, so two sends of one id cannot
    // both pass.
    bool claim(const QString& id);
    // saveReq under a given id; false when nothing was written.
    static bool saveReqAs(const QAVURLRequestPtr& request, const QString& id);
    void release(const QString& id);
    void send(const QAVURLRequestPtr& request, const QString& id, QAVCallback callback);
    void sweep();

    std::unique_ptr<QAVReachability> reachability_;

    mutable std::mutex filesMutex_;  // guards eventuallyReqFiles_
    QStringList eventuallyReqFiles_;
    mutable std::mutex idsMutex_;  // guards eventuallyReqIDs_
    QStringList eventuallyReqIDs_;

    // Lives on the creating thread and carries the delayed sweep; deleting it cancels it.
    std::unique_ptr<QObject> timerContext_;
    // Declared last: destroyed first, so no task outlives the members it uses.
    QThreadPool requestQueue_;
    QThreadPool sweepQueue_;
};
