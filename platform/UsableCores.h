#pragma once

// The cores this process may run on: fewer than the machine's under taskset or a
// container's limit. At least 1. Any thread.
int usableCores();
