// The cost of the throw hook per throw: a throw and catch through the runtime alone, through
// the hook with no handler, and through the hook recording the throw (reason and stack).
#include "QAVCrashHandler.h"
#include "QAVThrowHook.h"

#include <benchmark/benchmark.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <new>
#include <stdexcept>

namespace {

using RealThrow = void (*)(void*, std::type_info*, void (*)(void*));

void destroyError(void* object) { static_cast<std::runtime_error*>(object)->~runtime_error(); }

// Keeps the compiler from treating the throwing helpers as never returning.
volatile bool alwaysThrow = true;

// A throw expression without the hook: the runtime's own __cxa_throw, called directly.
__attribute__((noinline)) void throwPast() {
    if (!alwaysThrow) return;
    static const auto real = reinterpret_cast<RealThrow>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    void* object = abi::__cxa_allocate_exception(sizeof(std::runtime_error));
    new (object) std::runtime_error("bench");
    real(object, const_cast<std::type_info*>(&typeid(std::runtime_error)), destroyError);
}

__attribute__((noinline)) void throwThroughHook() {
    if (alwaysThrow) throw std::runtime_error("bench");
}

template <void (*Throw)()>
__attribute__((noinline)) void nested(int depth) {
    if (depth > 0) nested<Throw>(depth - 1);
    else Throw();
    benchmark::ClobberMemory();
}

template <void (*Throw)()>
void throwAndCatch(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    for (auto _ : state) {
        try {
            nested<Throw>(depth);
        } catch (const std::exception& e) {
            benchmark::DoNotOptimize(e.what());
        }
    }
}

void BM_ThrowCatch_RuntimeOnly(benchmark::State& state) {
    qavSetThrowHandler(nullptr);
    throwAndCatch<throwPast>(state);
}

void BM_ThrowCatch_HookWithoutHandler(benchmark::State& state) {
    qavSetThrowHandler(nullptr);
    throwAndCatch<throwThroughHook>(state);
}

// The installed handler on a thread without an event loop: the throw is recorded (stack
// and reason) and nothing is scheduled.
void BM_ThrowCatch_HookInstalled(benchmark::State& state) {
    QAVCrashHandler::installQAVUncaughtExceptionHandler();
    throwAndCatch<throwThroughHook>(state);
    qavSetThrowHandler(nullptr);
}

}  // namespace

BENCHMARK(BM_ThrowCatch_RuntimeOnly)->Arg(1)->Arg(20);
BENCHMARK(BM_ThrowCatch_HookWithoutHandler)->Arg(1)->Arg(20);
BENCHMARK(BM_ThrowCatch_HookInstalled)->Arg(1)->Arg(20);
BENCHMARK_MAIN();
