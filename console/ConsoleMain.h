#pragma once

#include <QStringList>

// The console's start: the command line, then a terminal mode here or the window by
// handing over to the window program. Main thread.
int runConsole(int argc, char** argv);

// What pelko and the window program share of their start.
QStringList consoleArguments(int argc, char** argv);  // without the program's name
void nameConsoleApplication();  // organisation, name and version of the application
