#pragma once

#include "ConsoleOptions.h"

// The console window: the launch sequence over the window's views, live capture or a
// replayed capture, and the single-instance reopen. Needs a QApplication; runs its loop.
int runWindowConsole(const ConsoleOptions& options);
