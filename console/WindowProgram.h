#pragma once

#include <QString>

// The window is a program of its own, pelko-window, so that pelko links no GUI library
// and a terminal mode loads none. pelko hands a window over to it by exec: the same
// process (pid, arguments, environment), so launchers and the single instance see no
// difference.
//
// Thread: main, while the process has no other thread.
namespace WindowProgram {

// The window program: beside the running program (a build tree), else in the installed
// layout's folder for it, seen from the installed pelko; empty when neither has it.
QString path();

// Replaces this process with the window program, given the arguments `argv` as pelko got
// them. Returns only when that fails, having said why in one line on standard error; the
// exit status to end with.
int exec(char** argv);

// The folder that holds pelko and the programs installed beside it (pelko-devicesim):
// the running program's own, or, for the installed window program, the installed one.
QString consoleFolder();

}  // namespace WindowProgram
