#pragma once

#include "ConsoleOptions.h"

// `pelko --stdout`: the launch sequence without a window (settings, lists, observers,
// capture), writing every appended segment and every change of the status line to
// standard output as it comes. With `--demo`, against the simulated device. SIGINT or
// SIGTERM ends it with status 0. Needs the application object; runs its event loop.
int runLiveTerminal(const ConsoleOptions& options);
