#include "LiveTerminal.h"

#include "ConsoleSession.h"
#include "DemoDevice.h"
#include "QuitOnSignal.h"
#include "RelayRecorder.h"
#include "TerminalOutput.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Shown texts, translated (Language.h).
struct LiveTerminalText {
    Q_DECLARE_TR_FUNCTIONS(LiveTerminal)
};

}  // namespace

int runLiveTerminal(const ConsoleOptions& options) {
    QuitOnSignal quit;
    std::unique_ptr<DemoDevice> demo;
    if (!DemoDevice::startIfWanted(options.demo, demo)) return DemoDevice::kStartFailed;

    std::unique_ptr<RelayRecorder> recorder;
    if (options.recordFolder) {
        recorder = std::make_unique<RelayRecorder>(*options.recordFolder, [](const QString& reason) {
            std::fprintf(stderr, "pelko: %s\n", qUtf8Printable(reason));
            QCoreApplication::exit(1);
        });
        if (!recorder->prepare()) {
            std::fprintf(stderr, "pelko: %s\n", qUtf8Printable(recorder->error()));
            return 1;
        }
    }

    const bool outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    ConsoleSession session;
    TerminalSink& out = TerminalOutput::addSink(session, options, stdout, outIsTerminal, true);
    // A write that fails ends the run: nothing more could be shown or saved.
    out.setWriteErrorHandler([](int error) {
        QCoreApplication::exit(TerminalOutput::reportWriteError(LiveTerminalText::tr("standard output"), error));
    });
    TerminalSink* saved = nullptr;
    if (options.outputFile) {
        saved = TerminalOutput::addOutputFile(session, *options.outputFile);
        if (!saved) return 1;
        saved->setWriteErrorHandler([path = *options.outputFile](int error) {
            QCoreApplication::exit(TerminalOutput::reportWriteError(path, error));
        });
    }
    QObject::connect(&session, &ConsoleSession::captureNote, [outIsTerminal](const QString& note) {
        // Where the log goes to a file or a pipe, the user sees it here.
        if (!outIsTerminal) std::fprintf(stderr, "pelko: %s\n", qUtf8Printable(note));
    });
    ConsoleSession::LaunchOptions launch = TerminalOutput::launchOptions(options);
    if (recorder)
        launch.streamTap = [&recorder](const QString& udid) { return recorder->tapFor(udid); };
    session.launch(launch);
    const int status = quit.signalled() ? 0 : QCoreApplication::exec();
    session.flush();  // a failure here has been told, but the loop is no longer there to end
    const bool failed = out.writeError() != 0 || (saved && saved->writeError() != 0);
    return status == 0 && failed ? 1 : status;
}
