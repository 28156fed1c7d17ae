#pragma once

#include <QString>

#include <cstddef>

class PresentedLine;
class PresentedLineBatch;

// Where the session's presented lines go: the window's text store, a terminal, a file.
// The session calls a sink on the main thread, in the order of presentation; a sink
// that writes on another thread hands its work over itself and says so in its header.
class LogSink {
public:
    virtual ~LogSink() = default;

    // A record's line, the separator or a note, as the filter let it through.
    virtual void write(const PresentedLine& line) = 0;
    // The same for the line of the record at `index` of `batch`, presented ahead: false
    // when the sink has no use for what was prepared, and is handed the line instead.
    // What the batch holds stays valid until the next flush().
    virtual bool writePrepared(const PresentedLineBatch& /*batch*/, std::size_t /*index*/) { return false; }
    // The status line's whole new text.
    virtual void setStatus(const QString& text) = 0;
    // The user cleared the log.
    virtual void clear() = 0;
    // The end of a batch of lines (a chunk of input, a re-feed): what is buffered goes out.
    virtual void flush() {}
    // A re-feed follows: drop what is shown, the lines that pass come again.
    virtual void reset() {}
};
