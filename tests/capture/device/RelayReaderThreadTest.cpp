// The reader thread that serves streams behind SSL, over a scripted receive function.

#include "CaptureRecorder.h"
#include "RelayReaderThread.h"
#include "RelaySocket.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

// What receive() hands out, in turn; an empty script entry is a time-out, and the end
// of the script is the end of the stream. Runs on the reader thread.
struct ScriptedReceive {
    std::mutex mutex;
    std::deque<QByteArray> script;
    std::atomic<int> calls{0};

    ReceiveStatus operator()(char* data, uint32_t size, uint32_t* received, unsigned) {
        ++calls;
        std::lock_guard lock(mutex);
        *received = 0;
        if (script.empty()) return ReceiveStatus::Closed;
        QByteArray next = script.front();
        script.pop_front();
        if (next.isEmpty()) return ReceiveStatus::Timeout;
        // A chunk larger than the buffer comes out over several calls.
        if (next.size() > qsizetype(size)) {
            script.push_front(next.mid(size));
            next.truncate(size);
        }
        std::memcpy(data, next.constData(), size_t(next.size()));
        *received = uint32_t(next.size());
        return ReceiveStatus::Data;
    }
};

TEST(RelayReaderThreadTest, HandsChunksToTheMainThreadInOrderThenTheEndOnce) {
    ScriptedReceive receive;
    const QByteArray big(RelayReaderThread::kChunkSize + 10, 'x');
    receive.script = {"one", {}, "two", {}, {}, big, "three"};
    CaptureRecorder recorder;
    std::vector<QByteArray> chunks;
    int ends = 0;
    bool onMain = true;
    RelayReaderThread reader(
        [&](char* d, uint32_t s, uint32_t* r, unsigned t) { return receive(d, s, r, t); },
        [&](QByteArrayView chunk) {
            onMain = onMain && QThread::currentThread() == QCoreApplication::instance()->thread();
            if (chunk.isEmpty()) ++ends;
            else chunks.push_back(chunk.toByteArray());
            recorder.poke();
        });
    reader.start();
    ASSERT_TRUE(recorder.waitFor([&] { return ends == 1; }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(chunks, (std::vector<QByteArray>{"one", "two", big.left(RelayReaderThread::kChunkSize),
                                               big.mid(RelayReaderThread::kChunkSize), "three"}));
}

// With the main loop not running, the thread stops receiving once kMaxChunksInFlight
// chunks wait, and destroying the reader stops it and drops what waits.
TEST(RelayReaderThreadTest, BoundsWhatWaitsAndStopsOnDestruction) {
    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<int> calls{0};
    int delivered = 0;
    {
        RelayReaderThread reader(
            [&](char* data, uint32_t, uint32_t* received, unsigned) {
                data[0] = 'x';
                *received = 1;
                ++calls;
                cv.notify_all();
                return ReceiveStatus::Data;
            },
            [&](QByteArrayView) { ++delivered; });
        reader.start();
        std::unique_lock lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] {
            return calls.load() >= RelayReaderThread::kMaxChunksInFlight;
        }));
        // The next receive needs a credit that only the main loop gives back.
        EXPECT_FALSE(cv.wait_for(lock, std::chrono::milliseconds(300), [&] {
            return calls.load() > RelayReaderThread::kMaxChunksInFlight;
        }));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0);
}

// A stream behind SSL reaches the reader through the relay socket's thread, with its
// carry-over: the message split over two receives comes out whole.
TEST(RelayReaderThreadTest, AnSslStreamFeedsTheReader) {
    class SslConnection : public ServiceConnection {
    public:
        int nativeDescriptor() const override { return -1; }
        bool sslEnabled() const override { return true; }
        ReceiveStatus receive(char* d, uint32_t s, uint32_t* r, unsigned t) override {
            return script(d, s, r, t);
        }
        ScriptedReceive script;
    } connection;
    connection.script.script = {"Jan 12 10:11:12 iPhone Spring", {},
                                QByteArray("Board[56] <Notice>: hello\n\0", 27)};
    CaptureRecorder recorder;
    SyslogStream stream;
    auto socket = RelaySocket::create(connection, syslog_data_callback, &stream);
    ASSERT_TRUE(socket);
    socket->schedule();
    ASSERT_TRUE(recorder.waitFor([&] { return !recorder.logs.empty(); }));
    EXPECT_EQ(recorder.logs, std::vector<QString>{"hello"});
    EXPECT_EQ(recorder.processes, std::vector<QString>{"SpringBoard"});
}

}  // namespace
