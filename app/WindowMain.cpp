// The program entry of pelko-window: the console's window, which pelko hands over to
// by exec with its own arguments once it has found them sound and a display at hand.
#include "ConsoleLanguage.h"
#include "ConsoleMain.h"
#include "ConsoleOptions.h"
#include "OptionParser.h"
#include "WindowConsole.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    const QStringList arguments = consoleArguments(argc, argv);
    nameConsoleApplication();
    QApplication app(argc, argv);
    ConsoleLanguage::install(arguments);
    QApplication::setDesktopFileName(QStringLiteral("pelko"));
    const ConsoleOptionsResult parsed = parseConsoleOptions(arguments);
    // pelko has said all there is to say of a bad command line; started by hand, this
    // program says it once more.
    if (!parsed.error.isEmpty()) {
        std::fprintf(stderr, "pelko: %s\n", qUtf8Printable(parsed.error));
        return cli::kExitUsage;
    }
    return runWindowConsole(parsed.options);
}
