#include "QAVThrowHook.h"

#include <atomic>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <exception>

namespace {

using RealThrow = void (*)(void*, std::type_info*, void (*)(void*));

std::atomic<QAVThrowHandler> throwHandler{nullptr};
thread_local int pauseDepth = 0;
thread_local bool inHook = false;
thread_local QAVThrowRecord lastThrow;
thread_local bool haveLastThrow = false;

RealThrow realThrow() {
    static const auto real = reinterpret_cast<RealThrow>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    return real;
}

void record(void* object, std::type_info* type, const void* site) {
    QAVThrowRecord& r = lastThrow;
    r.type = type;
    r.depth = qavstack::capture(r.frames, qavstack::kMaxFrames, site);
    // A catch (const std::exception&) would match: the runtime's own test, which also
    // finds the base's address inside the thrown object.
    void* adjusted = object;
    r.isStdException = typeid(std::exception).__do_catch(type, &adjusted, 1);
    r.reason[0] = '\0';
    if (r.isStdException) {
        const char* what = static_cast<const std::exception*>(adjusted)->what();
        if (what) {
            std::strncpy(r.reason, what, sizeof r.reason - 1);
            r.reason[sizeof r.reason - 1] = '\0';
        }
    }
    haveLastThrow = true;
}

}  // namespace

void qavSetThrowHandler(QAVThrowHandler handler) { throwHandler.store(handler); }

const QAVThrowRecord* qavLastThrow() { return haveLastThrow ? &lastThrow : nullptr; }

QString qavThrowReason(const QAVThrowRecord& r) {
    if (r.isStdException && r.reason[0]) return QString::fromUtf8(r.reason);
    return r.type ? qavstack::demangle(r.type->name()) : QStringLiteral("unknown exception");
}

QAVThrowHookPause::QAVThrowHookPause() { ++pauseDepth; }
QAVThrowHookPause::~QAVThrowHookPause() { --pauseDepth; }

namespace __cxxabiv1 {

extern "C" void __cxa_throw(void* object, std::type_info* type,
                            void(_GLIBCXX_CDTOR_CALLABI* destructor)(void*)) {
    const QAVThrowHandler handler = throwHandler.load(std::memory_order_acquire);
    // A throw from inside the hook (an allocation failing, say) goes straight through.
    if (handler && !inHook && pauseDepth == 0) {
        inHook = true;
        try {
            record(object, type, __builtin_return_address(0));
            handler(lastThrow);
        } catch (...) {
        }
        inHook = false;
    }
    realThrow()(object, type, destructor);
    __builtin_unreachable();
}

}  // namespace __cxxabiv1
