#pragma once

#include "QAVStackTrace.h"

#include <typeinfo>

// Every C++ throw in the process passes through the hook (an interposed __cxa_throw
// that then calls the runtime's own); a rethrow is not a new exception and does not.
// The hook records the throw in a fixed per-thread slot, without allocating, and hands
// it to the installed handler before the exception is raised.
struct QAVThrowRecord {
    const std::type_info* type = nullptr;
    int depth = 0;
    void* frames[qavstack::kMaxFrames];
    bool isStdException = false;  // reason holds what()
    char reason[512] = {};        // what(), cut to fit
};

// Called on the throwing thread, during the throw. It must not let an exception out;
// one that it raises itself passes the hook unseen.
using QAVThrowHandler = void (*)(const QAVThrowRecord& record);

// Sets the handler (null: record nothing). Thread safety: any thread.
void qavSetThrowHandler(QAVThrowHandler handler);

// The last throw recorded on this thread, or null.
const QAVThrowRecord* qavLastThrow();

// The exception's reason: what() of a std::exception, else its demangled type name.
QString qavThrowReason(const QAVThrowRecord& record);

// While one lives, throws on this thread are not recorded: exceptions raised and caught
// while a report is being built are not reported themselves.
class QAVThrowHookPause {
public:
    QAVThrowHookPause();
    ~QAVThrowHookPause();
    QAVThrowHookPause(const QAVThrowHookPause&) = delete;
    QAVThrowHookPause& operator=(const QAVThrowHookPause&) = delete;
};
