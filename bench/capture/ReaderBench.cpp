// Throughput of the relay reader against plain ICU matching of the same stream.
//   reader_bench [--bytes=N]   (default 128 MiB of generated messages)

#include "IcuMessagePattern.h"
#include "MessagePattern.h"
#include "NotificationCenter.h"
#include "QAVUSBLoger.h"
#include "SyslogGenerator.h"
#include "SyslogReader.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

qsizetype gStreamBytes = qsizetype(128) << 20;
constexpr qsizetype kChunk = 64 * 1024;

const QByteArray& stream() {
    static const QByteArray s = SyslogGenerator(7).stream(gStreamBytes);
    return s;
}

void BM_Reader(benchmark::State& state) {
    const QByteArray& s = stream();
    QAVUSBLoger logger;
    int64_t records = 0;
    auto handle = NotificationCenter::defaultCenter().addObserver(
        deviceLogNotificationName(), nullptr, [&](const Notification&) { ++records; });
    for (auto _ : state) {
        SyslogStream stream;
        for (qsizetype at = 0; at < s.size(); at += kChunk)
            syslog_data_callback(nullptr, SocketCallbackType::Data, nullptr,
                                 QByteArrayView(s).sliced(at, std::min(kChunk, s.size() - at)),
                                 &stream);
        syslog_data_callback(nullptr, SocketCallbackType::Data, nullptr, {}, &stream);
    }
    NotificationCenter::defaultCenter().removeObserver(handle);
    state.SetBytesProcessed(int64_t(state.iterations()) * s.size());
    state.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
}

// Runs `matches` over the searched range (without its final line feed) of each
// NUL-separated message, and counts the messages it takes.
template <typename Matches>
void matchEachMessage(benchmark::State& state, Matches matches) {
    const QByteArray& s = stream();
    int64_t records = 0;
    for (auto _ : state) {
        const char* p = s.constData();
        const char* end = p + s.size();
        while (p < end) {
            const char* nul = static_cast<const char*>(std::memchr(p, '\0', end - p));
            if (!nul) nul = end;
            std::string_view range(p, std::size_t(nul - p));
            if (!range.empty() && range.back() == '\n') range.remove_suffix(1);
            if (matches(range)) ++records;
            p = nul + 1;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.size());
    state.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
}

// The matcher alone.
void BM_Pattern(benchmark::State& state) {
    matchEachMessage(state, [](std::string_view range) { return MessagePattern::search(range).has_value(); });
}

// Each message decoded and searched by ICU, as a reader built on it would.
void BM_Icu(benchmark::State& state) {
    IcuMessagePattern icu;
    matchEachMessage(state, [&](std::string_view range) {
        return icu.search(QString::fromUtf8(range.data(), qsizetype(range.size()))).has_value();
    });
}

BENCHMARK(BM_Reader)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Pattern)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Icu)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--bytes=", 8) == 0) gStreamBytes = std::atoll(argv[i] + 8);
    benchmark::Initialize(&argc, argv);
    stream();
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
