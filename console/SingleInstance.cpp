#include "SingleInstance.h"

#include "SingleInstancePeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QScopeGuard>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kAnswerTimeoutMs = 1000;
// How long a later launch waits for the elected one to start serving.
constexpr int kElectionMs = 5000;
constexpr int kLockRetryMs = 20;
const QByteArray kReopen = "reopen\n";
const QByteArray kReplay = "replay ";
const QByteArray kTaken = "ok\n";

// True when `path` is a real folder of this user that no one else may enter; a folder
// of ours that is too open is closed first.
bool isPrivateFolder(const QString& path, bool mayTighten) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 077) == 0) return true;
    return mayTighten && ::chmod(native.constData(), 0700) == 0;
}

bool makePrivateFolder(const QString& path) {
    ::mkdir(QFile::encodeName(path).constData(), 0700);  // may exist: checked next
    if (isPrivateFolder(path, true)) return true;
    qWarning("pelko: %s", qUtf8Printable(QCoreApplication::translate(
                              "SingleInstance", "%1 belongs to another user or is open to others; running "
                                                "without a single instance").arg(path)));
    return false;
}

// The address of the local socket at `path`; false when the path is too long for one.
bool localAddress(const QByteArray& path, sockaddr_un* address) {
    *address = {};
    address->sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address->sun_path)) return false;
    std::memcpy(address->sun_path, path.constData(), std::size_t(path.size()));
    return true;
}

// Whether `fd` became ready for `events` within `ms`.
bool waitFor(int fd, short events, int ms) {
    pollfd ready{fd, events, 0};
    int count;
    do count = ::poll(&ready, 1, ms);
    while (count < 0 && errno == EINTR);
    return count > 0;
}

}  // namespace

// One connection of a later launch, until its line is answered.
class SingleInstance::Peer : public QObject {
public:
    Peer(int fd, SingleInstance* instance) : QObject(instance), fd_(fd), notifier_(fd, QSocketNotifier::Read, this) {
        connect(&notifier_, &QSocketNotifier::activated, instance, [this, instance] { instance->read(*this); });
    }
    ~Peer() override {
        notifier_.setEnabled(false);
        ::close(fd_);
    }
    // Ends the connection; the object goes once the event that asked is over.
    void end() {
        notifier_.setEnabled(false);
        deleteLater();
    }
    int fd() const { return fd_; }
    QByteArray received;

private:
    const int fd_;
    QSocketNotifier notifier_;
};

SingleInstance::SingleInstance(const QString& role, QObject* parent) : QObject(parent), role_(role) {}

SingleInstance::~SingleInstance() {
    if (server_ < 0) return;
    serverNotifier_.reset();
    ::close(server_);
    ::unlink(QFile::encodeName(serverPath_).constData());
}

QString SingleInstance::folder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        if (!isPrivateFolder(runtime, false)) {
            qWarning("pelko: %s", qUtf8Printable(QCoreApplication::translate(
                                      "SingleInstance", "XDG_RUNTIME_DIR %1 is not a private folder of this user")
                                      .arg(runtime)));
            return {};
        }
        const QString path = runtime + QStringLiteral("/pelko");
        return makePrivateFolder(path) ? path : QString();
    }
    const QString path = QDir::tempPath() + QStringLiteral("/pelko-%1").arg(::getuid());
    return makePrivateFolder(path) ? path : QString();
}

QString SingleInstance::socketPath(const QString& dir) const {
    return dir + u'/' + role_ + QStringLiteral(".socket");
}

QByteArray SingleInstance::reopenRequest() { return kReopen; }

// The path travels in Base64: it may hold any byte but NUL, a line end included.
QByteArray SingleInstance::replayRequest(const QString& path) {
    return kReplay + QFile::encodeName(path).toBase64() + '\n';
}

bool SingleInstance::handOver(const QString& name, const QByteArray& request) {
    sockaddr_un address;
    if (!localAddress(QFile::encodeName(name), &address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    // A local connection is made at once, or not at all (no one listens, or too many wait).
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t wrote = ::send(fd, request.constData() + sent, std::size_t(request.size() - sent), MSG_NOSIGNAL);
        if (wrote > 0) sent += wrote;
        else if (wrote < 0 && errno == EINTR) continue;
        else if (wrote < 0 && errno == EAGAIN && waitFor(fd, POLLOUT, kAnswerTimeoutMs)) continue;
        else return false;
    }
    QByteArray answer;
    while (answer.size() < kTaken.size()) {
        char bytes[16];
        const ssize_t got = ::recv(fd, bytes, sizeof bytes, 0);
        if (got > 0) answer.append(bytes, got);
        else if (got < 0 && errno == EINTR) continue;
        else if (got < 0 && errno == EAGAIN && waitFor(fd, POLLIN, kAnswerTimeoutMs)) continue;
        else break;  // closed, failed or no answer in time
    }
    return answer == kTaken;
}

bool SingleInstance::win(const QString& dir) {
    auto lock = std::make_unique<QLockFile>(dir + u'/' + role_ + QStringLiteral(".lock"));
    lock->setStaleLockTime(0);  // held for the life of the console: only a dead owner's is stale
    if (!lock->tryLock(kLockRetryMs)) return false;
    lock_ = std::move(lock);
    return true;
}

bool SingleInstance::askRunning(const QByteArray& request, bool elect) {
    const QString dir = folder();
    if (dir.isEmpty()) return false;
    const QString name = socketPath(dir);
    if (!elect) return handOver(name, request);
    // Whoever holds the lock serves, or soon will: keep asking it until it answers, or
    // until its lock is free because it went away.
    for (int waited = 0; waited < kElectionMs; waited += kLockRetryMs) {
        if (handOver(name, request)) return true;
        if (lock_ || win(dir)) return handOver(name, request);  // a server from before the lock
    }
    return false;
}

bool SingleInstance::listen() {
    if (server_ >= 0) return true;
    const QString dir = folder();
    if (dir.isEmpty() || (!lock_ && !win(dir))) return false;
    const QString path = socketPath(dir);
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address;
    if (!localAddress(native, &address)) return false;
    // The lock is ours, so a socket left here belongs to a console that died.
    ::unlink(native.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // Only this user may connect, as to the folder it lies in.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    if (::chmod(native.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        ::unlink(native.constData());
        return false;
    }
    server_ = fd;
    serverPath_ = path;
    serverNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(serverNotifier_.get(), &QSocketNotifier::activated, this, &SingleInstance::serve);
    return true;
}

void SingleInstance::serve() {
    for (;;) {
        const int fd = ::accept4(server_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0 && (errno == EINTR || errno == ECONNABORTED)) continue;
        if (fd < 0) return;  // none left, or none to be had now
        if (!peerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        new Peer(fd, this);
    }
}

// A later launch says one line; a request it knows is answered and taken.
void SingleInstance::read(Peer& peer) {
    for (;;) {
        char bytes[4096];
        const ssize_t got = ::recv(peer.fd(), bytes, sizeof bytes, 0);
        if (got > 0) {
            peer.received.append(bytes, got);
            if (peer.received.contains('\n')) break;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return;  // the rest of the line is still to come
        return peer.end();  // closed before its line ended
    }
    const QByteArray line = peer.received.left(peer.received.indexOf('\n') + 1);
    peer.end();
    if (line != kReopen && !line.startsWith(kReplay)) return;
    ::send(peer.fd(), kTaken.constData(), std::size_t(kTaken.size()), MSG_NOSIGNAL);
    take(line);
}

void SingleInstance::take(const QByteArray& line) {
    Q_EMIT reopenRequested();
    if (line.startsWith(kReplay)) {
        const QByteArray path = QByteArray::fromBase64(line.sliced(kReplay.size()).chopped(1));
        if (!path.isEmpty()) Q_EMIT replayRequested(QFile::decodeName(path));
    }
}
