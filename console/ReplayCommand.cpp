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
#ifdef __GLIBC__
#include <malloc.h>
#endif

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

// Making and presenting the records ahead takes the parsing threads more than twice the
// main thread's share of the work: it pays where four of them or more run beside it
// (six cores). With fewer, the main thread makes and presents the records, and the
// threads only judge them.
constexpr int kParsersToPrepare = 4;

// The records, made on the pipeline's parsing threads with what the session will do
// with each: the filter's judgement, as the session would judge the record posted from
// the replay's stream, its presentation, and its line in the form of each sink. The main
// thread keeps the triggers' state, in stream order, and only hands the bytes on.
ReplayPipeline::Preparers prepareAhead(const ConsoleSession& session,
                                       std::vector<TerminalFormat> formats) {
    // Copies taken here, where the session lives; each thread copies them again.
    return [options = session.options(), filter = session.filter().filter(), formats = std::move(formats)] {
        return std::make_unique<LinePreparer>(options, filter, formats);
    };
}

// The parsing threads make their records in heaps of their own, which grow as they
// fill: in small steps, each a system call that holds up the page faults of every
// thread. In large steps, the first blocks are parsed as fast as the rest. What is not
// touched takes no memory.
void growHeapsInLargeSteps() {
#ifdef __GLIBC__
    constexpr int kTopPad = 16 << 20;
    mallopt(M_TOP_PAD, kTopPad);
#endif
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
    const bool ahead = ReplayPipeline::parserCount(true) >= kParsersToPrepare;
    std::vector<TerminalFormat> formats{out.format()};
    if (saved && saved->format() != out.format()) formats.push_back(saved->format());
    if (ahead) growHeapsInLargeSteps();
    ReplayPipeline pipeline = ahead ? ReplayPipeline(capture, options.chunk, prepareAhead(session, std::move(formats)))
                                    : ReplayPipeline(capture, options.chunk, judgeAhead(session));
    ReplayPipeline::Batch batch;
    for (;;) {
        pipeline.next(batch);
        if (ahead) {
            session.prepare(&batch.lines);
            SyslogReader::post(&stream, batch.lines.recordsToPost());
        } else if (batch.judged.empty()) {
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
