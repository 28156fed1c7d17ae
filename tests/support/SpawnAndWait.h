#pragma once

#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

// Runs `program` with `args` in this environment, without a shell, to its end: the raw
// wait status, so that a death by signal can be told; -1 when it cannot start.
inline int spawnAndWait(std::string program, std::vector<std::string> args) {
    args.insert(args.begin(), std::move(program));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}
