// Runs the projects command as `pelko` would: argv[1] is the subcommand word. The tests
// use it instead of the whole console program, from the folder pelko-mdfind is built in.
#include "ProjectsCommand.h"

int main(int argc, char** argv) {
    return argc > 1 ? runProjectsCommand(argc - 1, argv + 1) : 2;
}
