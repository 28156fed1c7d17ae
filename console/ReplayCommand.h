#pragma once

#include "ConsoleOptions.h"

// `pelko --replay FILE`: presents a captured relay stream on standard output.
// Returns the exit status: 0, or 2 when FILE cannot be read.
int runReplay(const ConsoleOptions& options);
