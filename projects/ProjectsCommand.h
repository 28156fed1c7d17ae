#pragma once

// The command line of project discovery, run as `pelko projects [--in DIR]` (the project
// map as JSON) and `pelko project PATH.xcodeproj` (the project's summary as JSON).
// argv[0] is the subcommand word. Returns the exit status: 0 done, 1 failed, 2 bad usage.
int runProjectsCommand(int argc, char** argv);
