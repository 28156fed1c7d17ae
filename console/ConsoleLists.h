#pragma once

#include <QStringList>

// The lists the console fills at launch.
namespace ConsoleLists {

// Process-name fragments whose messages are highlighted.
QStringList highlightProcesses();

// Whole process names whose messages are never shown: noisy system daemons.
QStringList blockedProcesses();

}  // namespace ConsoleLists
