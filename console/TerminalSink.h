#pragma once

#include "LogSink.h"
#include "PresentedLine.h"
#include "TerminalSinkFormat.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The terminal's sink: writes each line to a terminal, a file or a pipe as UTF-8 taken
// straight from the record, in the form TerminalFormat says: with or without colour,
// escaped or not, so device text can neither drive the terminal nor reorder what it
// shows. Lines prepared ahead in its form go out as they are, without a copy: what
// follows one another is written in one call. A status text is written as a note is.
// Clearing writes nothing: what a terminal shows stays. Main thread.
class TerminalSink : public QObject, public LogSink {
    Q_OBJECT
public:
    struct Options {
        bool color = false;
        bool escapeControls = false;
        // Lines go out once the event loop is through with what it was doing, so a
        // chunk of many records is one write; notes go out at once. Without it, they
        // wait for flush().
        bool flushEachTurn = false;
    };

    TerminalSink(std::FILE* out, Options options, QObject* parent = nullptr);
    // A sink that writes the file at `path`, made anew, and closes it when it goes;
    // nullptr, with the errno value in `error`, when it cannot be made.
    static std::unique_ptr<TerminalSink> openFile(const QString& path, Options options, int* error);
    ~TerminalSink() override;

    void write(const PresentedLine& line) override;
    bool writePrepared(const PresentedLineBatch& batch, std::size_t index) override;
    void setStatus(const QString& text) override;
    void clear() override {}
    void flush() override;

    // The first write that failed, as an errno value (EPIPE for a closed pipe); 0 while
    // all went out. Nothing is written after one.
    int writeError() const { return writeError_; }
    TerminalFormat format() const { return {options_.color, options_.escapeControls}; }
    // Told once, at that write, from flush().
    void setWriteErrorHandler(std::function<void(int error)> handler) {
        onWriteError_ = std::move(handler);
    }

private:
    // What goes out next, in order: runs of prepared bytes, and of buffer_ (`data`
    // nullptr), whose place is taken only once it stops growing.
    struct Run {
        const char* data;
        std::size_t size;
    };
    void endBufferedRun();
    bool writeRuns();

    std::FILE* out_;
    Options options_;
    std::string buffer_;
    std::vector<Run> runs_;
    std::size_t buffered_ = 0;  // bytes of buffer_ that runs_ holds
    const PresentedLineBatch* preparedBatch_ = nullptr;
    int preparedFormat_ = -1;  // of preparedBatch_
    QTimer turn_;
    bool ownsOut_ = false;
    int writeError_ = 0;
    std::function<void(int)> onWriteError_;
};
