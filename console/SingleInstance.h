#pragma once

#include <QObject>

#include <memory>

class QLockFile;
class QSocketNotifier;

// One console window per user and role (the live console, the demo). The instance is
// elected under a lock file beside a local socket, in a folder of the user's own with
// mode 0700 (in XDG_RUNTIME_DIR, else in the temporary folder); a later launch hands its
// request to the elected one over the socket and exits. Requests are taken only from
// the same user. When no private folder can be had, each launch runs alone. Main
// thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr char kConsole[] = "console";
    static constexpr char kDemo[] = "demo";

    explicit SingleInstance(const QString& role = QLatin1String(kConsole), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `request` to the running instance: true when it took it, and this process
    // should then exit. With `elect`, a launch waits out an instance that is starting,
    // and wins the election when there is none (then call listen()); without, it only
    // asks one that already serves.
    bool askRunning(const QByteArray& request, bool elect = true);
    bool askRunningToReopen() { return askRunning(reopenRequest()); }
    static QByteArray reopenRequest();
    static QByteArray replayRequest(const QString& path);
    // Serves later launches; each one emits reopenRequested. False when this process
    // does not hold the election or has no private folder.
    bool listen();

    // The private folder of the socket and its lock, created when missing; empty when
    // the folder belongs to someone else or others may enter it.
    static QString folder();

Q_SIGNALS:
    // Every request brings the window to the front.
    void reopenRequested();
    // A later launch with --replay FILE.
    void replayRequested(const QString& path);

private:
    QString socketPath(const QString& dir) const;
    bool handOver(const QString& name, const QByteArray& request);
    bool win(const QString& folder);
    void serve();
    void take(const QByteArray& line);
    class Peer;
    void read(Peer& peer);

    QString role_;
    std::unique_ptr<QLockFile> lock_;
    // The listening socket, a plain local one: the console's only use of sockets.
    int server_ = -1;
    QString serverPath_;
    std::unique_ptr<QSocketNotifier> serverNotifier_;
};
