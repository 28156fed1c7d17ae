// Crash to exit: the time a process takes to end once it has crashed, with the native
// crash handler writing its record. Each run starts the crash tool; the figure of the
// tool that starts and returns at once is the part that is no crash.
#include "SpawnAndWait.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

int run(std::vector<std::string> args) { return spawnAndWait(QAV_CRASH_TOOL, std::move(args)); }

void BM_CrashToolStartAndReturn(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(run({"none"}));
}

// The records go to a folder of the bench's own, never to the user's data folder.
void useScratchDataFolder() {
    static char folder[] = "/tmp/qav-crash-bench-XXXXXX";
    static const bool made = ::mkdtemp(folder) != nullptr;
    if (made) ::setenv("XDG_DATA_HOME", folder, 1);
}

void BM_CrashToExit(benchmark::State& state, const char* kind) {
    useScratchDataFolder();
    ::setenv("QAV_COLLECTOR_URL", "http://127.0.0.1:9", 1);
    for (auto _ : state)
        if (!WIFSIGNALED(run({"signal", kind}))) state.SkipWithError("the tool did not crash");
}

}  // namespace

BENCHMARK(BM_CrashToolStartAndReturn)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CrashToExit, null, "null")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CrashToExit, heap, "heap")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CrashToExit, overflow, "overflow")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
