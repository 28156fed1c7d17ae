// Searching a generated tree of about 200,000 files and folders for project bundles,
// by walking it and through a plocate index of it. The tree and the index are made once,
// in a temporary folder that is removed at the end.
#include "Query.h"
#include "TreeWalk.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// 20 x 20 x 50 leaf folders of 9 files each, with every 100th leaf a project bundle:
// 20,420 folders and 180,000 files.
constexpr int kTop = 20;
constexpr int kMiddle = 20;
constexpr int kLeaves = 50;
constexpr int kFilesPerLeaf = 9;
constexpr int kBundleEvery = 100;
const char* const kQuery = "kMDItemFSName=*.xcodeproj";

int run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Tree {
    fs::path root;
    std::string database;  // empty when plocate's updatedb is missing
    size_t entries = 0;

    Tree() {
        char pattern[] = "/var/tmp/pelko-bench-XXXXXX";
        root = mkdtemp(pattern);
        int leafIndex = 0;
        for (int t = 0; t < kTop; ++t) {
            for (int m = 0; m < kMiddle; ++m) {
                for (int l = 0; l < kLeaves; ++l, ++leafIndex) {
                    const bool bundle = leafIndex % kBundleEvery == 0;
                    const fs::path leaf = root / ("top" + std::to_string(t)) / ("mid" + std::to_string(m)) /
                                          (bundle ? "App" + std::to_string(leafIndex) + ".xcodeproj"
                                                  : "leaf" + std::to_string(l));
                    fs::create_directories(leaf);
                    for (int f = 0; f < kFilesPerLeaf; ++f)
                        std::ofstream(leaf / ("file" + std::to_string(f) + ".swift"));
                }
            }
        }
        entries = size_t(kTop + kTop * kMiddle + leafIndex) + size_t(leafIndex) * kFilesPerLeaf;
        const std::string db = (root / "tree.db").string();
        if (run({"updatedb", "-U", root.string(), "-o", db, "-l", "no", "--prunepaths", "",
                 "--prunefs", "", "--prunenames", ""}) == 0)
            database = db;
    }
    ~Tree() { fs::remove_all(root); }
};

Tree& tree() {
    static Tree instance;
    return instance;
}

void BM_WalkInProcess(benchmark::State& state) {
    tree();  // made before the clock starts
    std::string error;
    const Query query = *Query::parse(kQuery, error);
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        walkTree(tree().root.string(), query, [&](const std::string&) { ++found; });
    }
    state.counters["entries"] = double(tree().entries);
    state.counters["found"] = double(found);
}

void BM_ToolWalk(benchmark::State& state) {
    tree();
    for (auto _ : state)
        run({PELKO_MDFIND, "--walk", "-onlyin", tree().root.string(), kQuery});
    state.counters["entries"] = double(tree().entries);
}

void BM_ToolIndex(benchmark::State& state) {
    if (tree().database.empty()) {
        state.SkipWithError("plocate's updatedb is not installed");
        return;
    }
    for (auto _ : state)
        run({PELKO_MDFIND, "--index", "--database", tree().database, "-onlyin", tree().root.string(), kQuery});
    state.counters["entries"] = double(tree().entries);
}

}  // namespace

BENCHMARK(BM_WalkInProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolIndex)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
