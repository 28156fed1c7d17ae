#include "ReplayCommand.h"

#include "CaptureReader.h"
#include "ConsoleSession.h"
#include "Presentation.h"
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

// What the filter finds in each record, found on the pipeline's parsing threads so the
// main thread need not match: each judges with a copy of the session's filter, as the
// session would judge the record posted from the replay's stream. The main thread keeps
// the triggers' state, in stream order.
ReplayPipeline::Judge judgeAhead(const ConsoleSession& session) {
    if (session.filter().filter().isOpen()) return {};
    return [filter = session.filter().filter()](const SyslogReader::ParsedMessage& message) {
        const LogInfo info = message.record();
        return Presentation::isRelayRecord(info) ? FilterStage::kPassesUnjudged
                                                 : filter.judge(info, StreamDevice{});
    };
}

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
    ReplayPipeline pipeline(capture, options.chunk, judgeAhead(session));
    ReplayPipeline::Batch batch;
    for (;;) {
        pipeline.next(batch);
        if (batch.judged.empty()) {
            SyslogReader::post(&stream, batch.messages);
        } else {
            for (std::size_t i = 0; i < batch.messages.size(); ++i) {
                session.filter().takeJudgement(batch.judged[i]);
                SyslogReader::post(&stream, {&batch.messages[i], 1});
            }
        }
        session.flush();
        if (const int status = writeFailure()) return status;
        if (!batch.error.isEmpty()) {
            std::fprintf(stderr, "pelko: %s\n", qUtf8Printable(batch.error));
            return 2;
        }
        if (batch.last) return 0;
    }
}
