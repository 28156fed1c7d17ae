#include "ConsoleMain.h"

#include "ConsoleLanguage.h"
#include "OptionParser.h"
#include "ConsoleOptions.h"
#include "ConsoleSettings.h"
#include "LiveTerminal.h"
#include "ReplayCommand.h"
#include "WindowProgram.h"

#include <QCoreApplication>

#include <cstdio>

QStringList consoleArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

void nameConsoleApplication() {
    QCoreApplication::setOrganizationName(QString::fromLatin1(ConsoleSettings::kOrganization));
    QCoreApplication::setApplicationName(QString::fromLatin1(ConsoleSettings::kApplication));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELKO_VERSION));
}

namespace {

// A window needs a display; without one, and without a platform chosen by hand, Qt
// would abort.
bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(name)) return true;
    return false;
}

}  // namespace

int runConsole(int argc, char** argv) {
    const QStringList arguments = consoleArguments(argc, argv);
    ConsoleOptionsResult parsed;
    {
        // The command line's own texts come before the application that shows the rest,
        // and without a display; they are translated all the same.
        QCoreApplication early(argc, argv);
        ConsoleLanguage::install(arguments);
        parsed = parseConsoleOptions(arguments);
        if (!parsed.error.isEmpty() && !parsed.suggestHelp) {
            // A bad filter says all there is to say in its one line.
            std::fprintf(stderr, "pelko: %s\n", qUtf8Printable(parsed.error));
            return cli::kExitUsage;
        }
        if (!parsed.error.isEmpty()) return cli::usageError("pelko", parsed.error);
        if (parsed.options.help) {
            std::fputs(qUtf8Printable(consoleUsage()), stdout);
            return cli::kExitOk;
        }
        if (parsed.options.version) return cli::printVersion("pelko");
    }
    ConsoleOptions options = parsed.options;
    nameConsoleApplication();
    const bool noDisplay = !options.live && !hasDisplay();
    if (noDisplay) options.live = true;
    QCoreApplication app(argc, argv);
    ConsoleLanguage::install(arguments);
    if (options.live) {
        if (noDisplay)
            std::fprintf(stderr, "pelko: %s\n",
                         qUtf8Printable(QCoreApplication::translate(
                             "ConsoleMain", "no display; writing the log to standard output (--stdout)")));
        return options.replayFile ? runReplay(options) : runLiveTerminal(options);
    }
    return WindowProgram::exec(argv);
}
