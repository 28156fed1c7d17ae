#include "LiveTerminal.h"

#include "AppDelegate.h"
#include "DemoDevice.h"
#include "LogStyle.h"
#include "LogTextStore.h"
#include "QAVUSBLoger.h"
#include "SdkStartup.h"
#include "TerminalConsole.h"
#include "TerminalRenderer.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// Ends the event loop on SIGINT or SIGTERM. The signals are blocked before any thread
// starts, so every thread inherits the mask and only the descriptor sees them.
class QuitOnSignal {
public:
    QuitOnSignal() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        fd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
        if (fd_ < 0) return;
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            signalfd_siginfo info;
            while (::read(fd_, &info, sizeof info) == sizeof info) {}
            QCoreApplication::quit();
        });
    }
    ~QuitOnSignal() {
        notifier_.reset();
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Writes each new text of the status line as a status note is written, through a
// renderer of its own so the log's text store holds only the log.
class StatusLineWriter {
public:
    StatusLineWriter(TerminalConsole& console, TerminalRenderer::Options options)
        : renderer_(&store_, stdout, options) {
        QObject::connect(&console.status(), &StatusField::stringValueChanged, &renderer_,
                         [this, &console](const QString& value) {
                             console.renderer().flush();
                             store_.append({value + QLatin1Char('\n'),
                                                   LogStyle::grayColor(),
                                                   LogStyle::blackColor(), std::nullopt});
                             renderer_.flush();
                         });
    }

private:
    LogTextStore store_;
    TerminalRenderer renderer_;
};

// What has gone out is not kept: a live run may last for days. The last character
// stays, as clearing the log leaves it.
void trimWritten(LogTextStore& store) {
    if (store.length() > 1) store.deleteCharacters(0, store.length() - 1);
}

}  // namespace

int runLiveTerminal(const ConsoleOptions& options) {
    QuitOnSignal quit;
    std::unique_ptr<DemoDevice> demo;
    if (!DemoDevice::startIfWanted(options.demo, demo)) return DemoDevice::kStartFailed;

    startSdk();  // the launch sequence's first step, as in the window
    const bool outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    TerminalConsole console(options, stdout, outIsTerminal);
    StatusLineWriter statusWriter(console, TerminalConsole::rendererOptions(options, outIsTerminal));

    // Appends are written once the main loop is through with what it was doing, so a
    // chunk of many records goes out in one write.
    bool flushQueued = false;
    QObject::connect(console.textStorage(), &LogTextStore::textAppended, &console.renderer(),
                     [&] {
                         if (flushQueued) return;
                         flushQueued = true;
                         QTimer::singleShot(0, &console.renderer(), [&] {
                             flushQueued = false;
                             console.renderer().flush();
                             trimWritten(*console.textStorage());
                         });
                     });

    QAVUSBLoger* logger = console.delegate().logger();
    QObject::connect(logger, &QAVUSBLoger::statusNote, &console.delegate(),
                     [&](const QString& note) {
                         console.delegate().logStat(note);
                         console.renderer().flush();
                         // Where the log goes to a file or a pipe, the user sees it here.
                         if (!outIsTerminal) std::fprintf(stderr, "pelko: %s\n", qUtf8Printable(note));
                     });
    logger->start();
    QCoreApplication::exec();
    console.renderer().flush();
    return 0;
}
