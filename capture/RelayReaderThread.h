#pragma once

#include "DeviceAccess.h"

#include <QByteArrayView>

#include <functional>
#include <memory>
#include <thread>

// Reads a stream that only a blocking receive call can read (a service behind SSL) on a
// thread of its own, in chunks of up to kChunkSize bytes, and hands each chunk to the
// main thread. The end of the stream arrives there as an empty chunk, once.
//
// Created, started and destroyed on the main thread; `deliver` runs there. Destruction
// stops the thread and waits for it; chunks not yet delivered are dropped. At most
// kMaxChunksInFlight chunks wait for the main thread, so a device faster than the
// parser cannot grow memory without limit.
class RelayReaderThread {
public:
    using Receive = std::function<ReceiveStatus(char* data, uint32_t size, uint32_t* received,
                                                unsigned timeoutMs)>;
    using Deliver = std::function<void(QByteArrayView chunk)>;

    static constexpr uint32_t kChunkSize = 64 * 1024;
    static constexpr int kMaxChunksInFlight = 64;
    // How long one receive waits, which bounds how long stopping takes.
    static constexpr unsigned kReceiveTimeoutMs = 100;

    RelayReaderThread(Receive receive, Deliver deliver);
    ~RelayReaderThread();
    RelayReaderThread(const RelayReaderThread&) = delete;
    RelayReaderThread& operator=(const RelayReaderThread&) = delete;

    void start();

private:
public:
    struct State;

private:
    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    std::thread thread_;
};
