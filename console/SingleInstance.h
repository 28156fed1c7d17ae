#pragma once

#include <QLocalServer>
#include <QObject>

// One console window per user: a later launch asks the running one, over a local
// socket in the user's runtime folder, to come to the front, and then exits.
// Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);

    // True when a running console took the request; this process should then exit.
    bool askRunningToReopen();
    // Serves later launches; each one emits reopenRequested.
    bool listen();

    // The socket name, per user.
    static QString serverName();

Q_SIGNALS:
    void reopenRequested();

private:
    QLocalServer server_;
};
