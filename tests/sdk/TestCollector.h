#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// A real HTTP/1.1 server on a loopback port for the SDK's tests and benchmarks. Each
// path answers with a configured status, media type and body, after an optional delay,
// or resets the connection, or closes it without answering. Every request it read is
// recorded. One request per connection; the reply carries "Connection: close".
// Thread safety: every member may be called from any thread.
class TestCollector {
public:
    enum class Action { Answer, Reset, CloseWithoutAnswer };
    struct Reply {
        int status = 200;
        QByteArray mediaType = "text/plain";  // empty: no Content-Type header
        QByteArray body = "ok";
        int delayMs = 0;
        Action action = Action::Answer;
    };
    struct Request {
        QByteArray method;
        QByteArray target;  // path and query as sent
        QByteArray path;    // without the query
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // The value of a header (case-insensitive name), or a null array.
        QByteArray header(const QByteArray& name) const;
    };

    // Listens on 127.0.0.1:`port` (0: a free port chosen by the system).
    explicit TestCollector(quint16 port = 0);
    ~TestCollector();
    TestCollector(const TestCollector&) = delete;
    TestCollector& operator=(const TestCollector&) = delete;

    bool isListening() const { return listenFd_ >= 0; }
    quint16 port() const { return port_; }
    QString url(const QString& path) const;

    // Closes the port (it then refuses connections) after finishing the connections it
    // has accepted.
    void stop();

    void setReply(const QByteArray& path, const Reply& reply);
    void setDefaultReply(const Reply& reply);

    QList<Request> requests() const;
    int requestCount() const;
    // Waits until at least `count` requests have been recorded; false on time-out.
    bool waitForRequests(int count, std::chrono::milliseconds timeout);
    // The most requests that were being answered at the same moment.
    int maxConcurrent() const { return maxConcurrent_.load(); }

private:
    void acceptLoop();
    void workLoop();
    void handle(int fd);
    Reply replyFor(const QByteArray& path) const;

    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    quint16 port_ = 0;

    mutable std::mutex mutex_;  // guards everything below up to the threads
    std::condition_variable changed_;
    QMap<QByteArray, Reply> replies_;
    Reply defaultReply_;
    QList<Request> requests_;
    std::deque<int> pending_;
    bool stopping_ = false;

    std::atomic<int> active_{0};
    std::atomic<int> maxConcurrent_{0};
    std::thread acceptor_;
    std::vector<std::thread> workers_;
};
