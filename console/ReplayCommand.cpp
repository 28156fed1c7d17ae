#include "ReplayCommand.h"

#include "CaptureReader.h"
#include "ConsoleSession.h"
#include "ReplayPipeline.h"
#include "SyslogReader.h"
#include "TerminalOutput.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace {

// Shown texts, translated (Language.h).
struct ReplayCommandText {
    Q_DECLARE_TR_FUNCTIONS(ReplayCommand)
};

}  // namespace

int runReplay(const ConsoleOptions& options) {
    CaptureReader capture;
    if (!capture.open(*options.replayFile)) {
        std::fprintf(stderr, "pelko: %s\n", qUtf8Printable(capture.error()));
        return 2;
    }
    ConsoleSession session;
    const TerminalSink& out =
        TerminalOutput::addSink(session, options, stdout, ::isatty(STDOUT_FILENO) == 1, false);
    const TerminalSink* saved = nullptr;
    if (options.outputFile && !(saved = TerminalOutput::addOutputFile(session, *options.outputFile)))
        return 1;
    // The first write that failed ends the replay: the rest could not be shown either.
    auto writeFailure = [&]() -> int {
        if (out.writeError() != 0)
            return TerminalOutput::reportWriteError(ReplayCommandText::tr("standard output"), out.writeError());
        if (saved && saved->writeError() != 0)
            return TerminalOutput::reportWriteError(*options.outputFile, saved->writeError());
        return 0;
    };
    ConsoleSession::LaunchOptions launch = TerminalOutput::launchOptions(options);
    launch.startSdk = false;
    launch.startCapture = false;
    session.launch(launch);

    // The stream of the replay, as posted records see it: no device of its own.
    const SyslogStream stream;
    ReplayPipeline pipeline(capture, options.chunk);
    ReplayPipeline::Batch batch;
    for (;;) {
        pipeline.next(batch);
        SyslogReader::post(&stream, batch.messages);
        session.flush();
        if (const int status = writeFailure()) return status;
        if (!batch.error.isEmpty()) {
            std::fprintf(stderr, "pelko: %s\n", qUtf8Printable(batch.error));
            return 2;
        }
        if (batch.last) return 0;
    }
}
