#include "ReplayCommand.h"

#include "CaptureReader.h"
#include "SyslogReader.h"
#include "TerminalConsole.h"

#include <cstdio>
#include <unistd.h>

int runReplay(const ConsoleOptions& options) {
    CaptureReader capture;
    if (!capture.open(*options.replayFile)) {
        std::fprintf(stderr, "pelko: %s\n", qUtf8Printable(capture.error()));
        return 2;
    }
    TerminalConsole console(options, stdout, ::isatty(STDOUT_FILENO) == 1);
    SyslogStream stream;
    QByteArray buffer(options.chunk, Qt::Uninitialized);
    for (;;) {
        const qsizetype got = capture.read(buffer);
        if (got < 0) {
            console.renderer().flush();
            std::fprintf(stderr, "pelko: %s\n", qUtf8Printable(capture.error()));
            return 2;
        }
        // The empty chunk at the end hands over what waits for a NUL.
        syslog_data_callback(nullptr, SocketCallbackType::Data, nullptr,
                             QByteArrayView(buffer.constData(), got), &stream);
        console.renderer().flush();
        if (got == 0) return 0;
    }
}
