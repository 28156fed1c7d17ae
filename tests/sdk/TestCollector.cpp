#include "TestCollector.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// More workers than the SDK's queue is wide, so the collector never hides a fault.
constexpr int kWorkers = 8;
constexpr int kReadTimeoutMs = 5000;
constexpr qsizetype kMaxRequest = 64 * 1024 * 1024;

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

bool sendAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done,
                                 static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// Reads more bytes into `buffer`; false on end, error or time-out.
bool readMore(int fd, QByteArray& buffer) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kReadTimeoutMs) <= 0) return false;
    char chunk[16 * 1024];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, n);
    return buffer.size() <= kMaxRequest;
}

bool parseRequest(int fd, TestCollector::Request& request) {
    QByteArray buffer;
    qsizetype end = -1;
    while ((end = buffer.indexOf("\r\n\r\n")) < 0)
        if (!readMore(fd, buffer)) return false;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> start = lines.first().trimmed().split(' ');
    if (start.size() < 3) return false;
    request.method = start[0];
    request.target = start[1];
    request.path = request.target.left(request.target.indexOf('?') < 0
                                           ? request.target.size()
                                           : request.target.indexOf('?'));
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        if (request.headers.last().first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = request.headers.last().second.toLongLong();
    }
    if (request.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0 &&
        !sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
        return false;
    request.body = buffer.mid(end + 4);
    while (request.body.size() < length)
        if (!readMore(fd, request.body)) return false;
    request.body.truncate(length);
    return true;
}

}  // namespace

QByteArray TestCollector::Request::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

TestCollector::TestCollector(quint16 port) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, SOMAXCONN) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
    for (int i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { workLoop(); });
}

TestCollector::~TestCollector() { stop(); }

QString TestCollector::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

void TestCollector::stop() {
    if (listenFd_ < 0) return;
    [[maybe_unused]] const ssize_t woken = ::write(wakeFds_[1], "x", 1);
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
    listenFd_ = -1;
}

void TestCollector::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        {
            std::lock_guard lock(mutex_);
            pending_.push_back(fd);
        }
        changed_.notify_all();
    }
}

void TestCollector::workLoop() {
    for (;;) {
        int fd = -1;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
            if (pending_.empty()) return;  // stopping, and every accepted one is done
            fd = pending_.front();
            pending_.pop_front();
        }
        handle(fd);
    }
}

void TestCollector::handle(int fd) {
    Request request;
    if (!parseRequest(fd, request)) {
        ::close(fd);
        return;
    }
    const Reply reply = replyFor(request.path);
    const int now = ++active_;
    for (int seen = maxConcurrent_.load(); now > seen && !maxConcurrent_.compare_exchange_weak(seen, now);) {
    }
    {
        std::lock_guard lock(mutex_);
        requests_.append(request);
    }
    changed_.notify_all();
    if (reply.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
    // The transfer stops counting before its answer goes out: once the client has the
    // answer it may start its next transfer, possibly before this thread runs on, which
    // would count one transfer too many.
    --active_;
    switch (reply.action) {
    case Action::Reset: {
        const linger abort{1, 0};  // close() then sends RST
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        break;
    }
    case Action::CloseWithoutAnswer:
        ::shutdown(fd, SHUT_RDWR);
        break;
    case Action::Answer: {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                          reasonPhrase(reply.status) + "\r\n";
        if (!reply.mediaType.isEmpty()) head += "Content-Type: " + reply.mediaType + "\r\n";
        head += "Content-Length: " + QByteArray::number(reply.body.size()) +
                "\r\nConnection: close\r\n\r\n";
        sendAll(fd, head + reply.body);
        ::shutdown(fd, SHUT_WR);
        break;
    }
    }
    ::close(fd);
}

TestCollector::Reply TestCollector::replyFor(const QByteArray& path) const {
    std::lock_guard lock(mutex_);
    return replies_.value(path, defaultReply_);
}

void TestCollector::setReply(const QByteArray& path, const Reply& reply) {
    std::lock_guard lock(mutex_);
    replies_.insert(path, reply);
}

void TestCollector::setDefaultReply(const Reply& reply) {
    std::lock_guard lock(mutex_);
    defaultReply_ = reply;
}

QList<TestCollector::Request> TestCollector::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int TestCollector::requestCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(requests_.size());
}

bool TestCollector::waitForRequests(int count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}
