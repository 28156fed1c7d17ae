#include "ConsoleMain.h"
int runConsole(int, char**) { return 0; }
