#pragma once

#include "LogSink.h"
#include "PresentedLine.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The terminal's sink: writes each line to a terminal, a file or a pipe as UTF-8 taken
// straight from the record. With colour, each piece's foreground, background and bold
// become 24-bit ANSI SGR sequences, reset before every line end; without, the output is
// the text alone; black on clear is the terminal's default colours. With escaping,
// control characters other than line feed and tab are written as "\xHH", and the
// bidirectional overrides and isolates as "\uHHHH", so device text can neither drive
// the terminal nor reorder what it shows. A status text is written
// as a note is. Clearing writes nothing: what a terminal shows stays. Main thread.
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
    void setStatus(const QString& text) override;
    void clear() override {}
    void flush() override;

    // The first write that failed, as an errno value (EPIPE for a closed pipe); 0 while
    // all went out. Nothing is written after one.
    int writeError() const { return writeError_; }
    // Told once, at that write, from flush().
    void setWriteErrorHandler(std::function<void(int error)> handler) {
        onWriteError_ = std::move(handler);
    }

private:
    // A piece in colour.
    void writePiece(const PresentedLine& line, const PresentedLine::Piece& piece);
    void writeText(std::string_view text) {
        if (options_.escapeControls) writeEscaped(text);
        else buffer_ += text;
    }
    void writeEscaped(std::string_view text);

    std::FILE* out_;
    Options options_;
    std::string buffer_;
    QTimer turn_;
    bool ownsOut_ = false;
    int writeError_ = 0;
    std::function<void(int)> onWriteError_;
};
