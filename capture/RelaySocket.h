#pragma once

#include "DeviceAccess.h"
#include "SyslogReader.h"

#include <QByteArrayView>

#include <memory>

// The socket object of one relay stream: it reads the service's output in chunks and
// calls the data callback with each chunk and its context on the main thread, and
// with an empty chunk once when the stream has ended. Scheduling it adds its source
// to the main loop; unscheduling removes it, after which no chunk is delivered.
//
// Without SSL the descriptor is watched on the main thread and read in chunks of
// kChunkSize; with SSL a reader thread receives and hands chunks to the main thread.
// Main thread only. The connection and the context must outlive the socket.
class RelaySocket {
public:
    using DataCallback = void (*)(const void* socket, SocketCallbackType type,
                                  const void* address, QByteArrayView chunk, void* info);

    static constexpr qsizetype kChunkSize = 64 * 1024;

    // nullptr when the connection's descriptor cannot be watched.
    static std::unique_ptr<RelaySocket> create(ServiceConnection& connection,
                                               DataCallback callback, void* info);
    virtual ~RelaySocket() = default;

    virtual void schedule() = 0;
    virtual void unschedule() = 0;
};
