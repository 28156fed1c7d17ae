#include "IndexSearch.h"

#include "PathOrder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>

extern char** environ;

namespace {

constexpr std::array kLocatePrograms = {"plocate", "locate"};

std::optional<std::string> findOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::string_view rest = path;
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (dir.empty()) continue;
        std::string candidate = std::string(dir) + '/' + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

std::string escapeGlob(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Runs the locate tool and returns the NUL-separated paths it prints; its errors and
// exit status are not ours to show, since a failure only means the walk takes over.
std::vector<std::string> runLocate(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> paths;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return paths;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return paths;
    }
    std::string pending;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, size_t(n));
        size_t start = 0;
        for (size_t nul; (nul = pending.find('\0', start)) != std::string::npos; start = nul + 1)
            paths.emplace_back(pending, start, nul - start);
        pending.erase(0, start);
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return paths;
}

// True when a folder between `root` and the entry matches: the walk would have printed
// that folder and not gone into it.
bool insideMatch(std::string_view relative, const Query& query) {
    size_t start = 0;
    for (size_t slash; (slash = relative.find('/', start)) != std::string_view::npos; start = slash + 1) {
        if (query.matches(relative.substr(start, slash - start))) return true;
    }
    return false;
}

}  // namespace

std::optional<std::vector<std::string>> searchIndex(const std::string& root, const Query& query,
                                                    const std::string& database) {
    std::optional<std::string> program;
    for (const char* name : kLocatePrograms) {
        if ((program = findOnPath(name))) break;
    }
    if (!program) return std::nullopt;

    // The index holds real paths; results are given back below `root` as written.
    char real[PATH_MAX];
    if (realpath(root.c_str(), real) == nullptr) return std::nullopt;
    const std::string indexed = std::string(real) == "/" ? std::string() : std::string(real);

    std::vector<std::string> common{"-0"};
    if (!database.empty()) common.insert(common.end(), {"-d", database});
    const std::string below = escapeGlob(indexed) + "/*";

    std::vector<std::string> probe = common;
    probe.insert(probe.end(), {"-l", "1", "--", below});
    if (runLocate(*program, probe).empty()) return std::nullopt;

    std::set<std::string> candidates;
    for (const NamePattern& pattern : query.patterns()) {
        std::vector<std::string> args = common;
        if (pattern.ignoreCase()) args.push_back("-i");
        args.insert(args.end(), {"--", below + pattern.toLocateGlob()});
        for (std::string& path : runLocate(*program, args)) candidates.insert(std::move(path));
    }

    std::vector<std::string> found;
    const std::string shown = root == "/" ? std::string() : root;
    for (const std::string& path : candidates) {
        if (path.size() <= indexed.size() + 1 || path.compare(0, indexed.size(), indexed) != 0 ||
            path[indexed.size()] != '/')
            continue;
        const std::string_view relative = std::string_view(path).substr(indexed.size() + 1);
        const size_t slash = relative.rfind('/');
        const std::string_view name = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
        if (!query.matches(name) || insideMatch(relative, query)) continue;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;  // gone since the index was made
        found.push_back(shown + '/' + std::string(relative));
    }
    std::sort(found.begin(), found.end(),
              [](const std::string& a, const std::string& b) { return walkOrderLess(a, b); });
    return found;
}
