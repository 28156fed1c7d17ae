#include "ReplayCommand.h"

#include "SyslogReader.h"
#include "TerminalConsole.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

int cannotRead(const QString& file, int error) {
    std::fprintf(stderr, "pelko: cannot read %s: %s\n", qUtf8Printable(file),
                 std::strerror(error));
    return 2;
}

}  // namespace

int runReplay(const ConsoleOptions& options) {
    const QString& file = *options.replayFile;
    const bool fromStdin = file == u"-";
    const int fd = fromStdin ? STDIN_FILENO : ::open(QFile::encodeName(file).constData(),
                                                     O_RDONLY | O_CLOEXEC);
    if (fd < 0) return cannotRead(file, errno);

    TerminalConsole console(options, stdout, ::isatty(STDOUT_FILENO) == 1);
    SyslogStream stream;
    QByteArray buffer(options.chunk, Qt::Uninitialized);
    int status = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            status = cannotRead(file, errno);
            break;
        }
        // The empty chunk at the end hands over what waits for a NUL.
        syslog_data_callback(nullptr, SocketCallbackType::Data, nullptr,
                             QByteArrayView(buffer.constData(), got), &stream);
        console.renderer().flush();
        if (got == 0) break;
    }
    if (!fromStdin) ::close(fd);
    return status;
}
