#pragma once

#include <QObject>
#include <QSocketNotifier>

// Turns SIGTERM and SIGINT into QCoreApplication::quit(), so a signalled console ends
// as its Quit action does: the event loop returns and everything is torn down in order.
// The handler only writes a byte to a socket pair that the main loop watches, so any
// thread may take the signal, and programs started later get the default handlers back.
// A signal read by a nested loop before exec() runs, where quit() does nothing, is
// remembered in signalled(). One at a time; main thread only.
class QuitOnSignal : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;

    bool signalled() const { return signalled_; }

private:
    bool signalled_ = false;
    int fds_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};
