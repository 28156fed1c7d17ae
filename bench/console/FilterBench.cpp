// A filter over a million parsed records, as the window applies it to a loaded log:
// time for the whole pass (the hidden count), per kind of filter. The records are
// decoded beforehand, as they are once presented.
#include "ConsoleLists.h"
#include "LogFilter.h"
#include "LogFilterOptions.h"
#include "LogFilterQuery.h"
#include "NotificationCenter.h"
#include "QAVUSBLoger.h"
#include "SyslogGenerator.h"
#include "SyslogReader.h"

#include <benchmark/benchmark.h>

#include <QCommandLineParser>
#include <QCoreApplication>

#include <vector>

namespace {

constexpr qsizetype kRecords = 1000000;

const std::vector<LogInfo>& records() {
    static const std::vector<LogInfo> all = [] {
        std::vector<LogInfo> out;
        out.reserve(kRecords);
        QAVUSBLoger logger;
        auto observer = NotificationCenter::defaultCenter().addObserver(
            deviceLogNotificationName(), nullptr, [&](const Notification& n) {
                if (const auto* info = n.info<LogInfo>()) {
                    (void)info->process();  // decoded, as a presented record is
                    out.push_back(*info);
                }
            });
        SyslogGenerator generator(7);
        SyslogStream stream;
        while (qsizetype(out.size()) < kRecords) {
            const QByteArray chunk = generator.stream(1 << 20);
            syslog_data_callback(nullptr, SocketCallbackType::Data, nullptr, chunk, &stream);
        }
        NotificationCenter::defaultCenter().removeObserver(observer);
        out.resize(kRecords);
        return out;
    }();
    return all;
}

LogFilter fromFlags(const QStringList& flags) {
    QCommandLineParser parser;
    parser.addOptions(LogFilterOptions::options());
    (void)parser.parse(QStringList{QStringLiteral("pelko")} + flags);
    LogFilter f;
    f.setBlockedProcesses(ConsoleLists::blockedProcesses());
    (void)LogFilterOptions::read(parser, f);
    return f;
}

void pass(benchmark::State& state, const LogFilter& filter) {
    const std::vector<LogInfo>& all = records();
    const StreamDevice device{QStringLiteral("00008030-001A35E22E08802E"), QStringLiteral("iPhone"), {}, {}};
    qsizetype hidden = 0;
    for (auto _ : state) {
        LogFilterPass p(filter);
        for (const LogInfo& info : all) benchmark::DoNotOptimize(p.accept(info, device));
        hidden = p.hidden();
    }
    state.counters["hidden"] = double(hidden);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void flags(benchmark::State& state, QStringList f) { pass(state, fromFlags(f)); }

// One text looked for in the messages of a few thousand records, which stay in the
// cache: the search itself, without the records' way through memory.
void search(benchmark::State& state, QString spec, Qt::CaseSensitivity cs) {
    constexpr std::size_t kFew = 4000;
    const TextMatch m = TextMatch::parse(spec, cs);
    const std::vector<LogInfo>& all = records();
    qsizetype found = 0;
    for (auto _ : state) {
        found = 0;
        for (std::size_t i = 0; i < kFew; ++i) found += m.foundInUtf8(all[i].logUtf8()).value_or(false);
    }
    state.counters["found"] = double(found);
    state.SetItemsProcessed(state.iterations() * qsizetype(kFew));
}

void query(benchmark::State& state, QString q) {
    LogFilter f;
    f.setBlockedProcesses(ConsoleLists::blockedProcesses());
    (void)LogFilterQuery::parse(q, f);
    pass(state, f);
}

}  // namespace

BENCHMARK_CAPTURE(flags, block_list_only, QStringList{})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(flags, process, QStringList{"-p", "SpringBoard|backboardd", "--no-quiet"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(flags, match, QStringList{"-m", "connection"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(flags, match_ignore_case, QStringList{"-i", "-m", "CONNECTION"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(flags, regex, QStringList{"-m", "re:connection \\w+ lost"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(flags, regex_without_literal_runs, QStringList{"-m", "re:[0-9]+ ms"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(flags, regex_ignore_case, QStringList{"-i", "-m", "re:CONNECTION \\w+ LOST"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(flags, triggers, QStringList{"-t", "launch", "-T", "exit"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, literal, QStringLiteral("request"), Qt::CaseSensitive);
BENCHMARK_CAPTURE(search, literal_ignore_case, QStringLiteral("REQUEST"), Qt::CaseInsensitive);
BENCHMARK_CAPTURE(search, regex_without_literal_runs, QStringLiteral("re:[0-9]+ ms"), Qt::CaseSensitive);
BENCHMARK_CAPTURE(search, regex, QStringLiteral("re:connection \\w+ lost"), Qt::CaseSensitive);
BENCHMARK_CAPTURE(query, window_tokens, QStringLiteral("-process:kernel level:warning connection"))
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
