#pragma once

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <functional>

// Runs the event loop until `done` holds after output of `process` arrived, or it
// finished, or the guard expired; returns whether `done` holds.
inline bool waitForOutput(QProcess& process, const std::function<bool()>& done,
                          int guardMs = 20000) {
    if (done()) return true;
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    const auto check = [&] {
        if (done()) loop.quit();
    };
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, check);
    guard.start(guardMs);
    loop.exec();
    return done();
}
