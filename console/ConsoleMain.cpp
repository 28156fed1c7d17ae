#include "ConsoleMain.h"

#include "ConsoleOptions.h"
#include "LiveTerminal.h"
#include "ReplayCommand.h"

#include <QCoreApplication>

#include <cstdio>

int runConsole(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(PELKO_VERSION));
    const ConsoleOptionsResult parsed = parseConsoleOptions(app.arguments().mid(1));
    if (!parsed.error.isEmpty()) {
        std::fprintf(stderr, "pelko: %s\nTry 'pelko --help'.\n", qUtf8Printable(parsed.error));
        return 2;
    }
    const ConsoleOptions& options = parsed.options;
    if (options.help) {
        std::fputs(qUtf8Printable(consoleUsage()), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("pelko %s\n", PELKO_VERSION);
        return 0;
    }
    if (options.replayFile) return runReplay(options);
    if (options.live) return runLiveTerminal(options);
    std::fputs(qUtf8Printable(consoleUsage()), stderr);
    return 2;
}
