#include "TreeWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

struct Entry {
    std::string name;
    bool isFolder;
};

// Reads a folder's entries, sorted by name; the descriptor stays open. A folder that
// stops reading part-way keeps the entries read so far.
std::vector<Entry> readEntries(int fd) {
    std::vector<Entry> entries;
    const int readFd = dup(fd);
    DIR* dir = readFd < 0 ? nullptr : fdopendir(readFd);
    if (dir == nullptr) {
        if (readFd >= 0) close(readFd);
        return entries;
    }
    while (const dirent* e = readdir(dir)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        bool isFolder = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            isFolder = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({name, isFolder});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

// Walks the open folder `fd`, whose path is `path`, and closes it. Subfolders are opened
// relative to their parent without following links, so a link swapped in during the walk
// is not entered either; each level of depth holds one descriptor.
void walkFolder(int fd, std::string& path, const Query& query, const FoundPath& found) {
    const std::vector<Entry> entries = readEntries(fd);
    const size_t base = path.size();
    for (const Entry& entry : entries) {
        path.resize(base);
        path += '/';
        path += entry.name;
        if (query.matches(entry.name)) {
            found(path);
        } else if (entry.isFolder) {
            const int child =
                openat(fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) walkFolder(child, path, query, found);
        }
    }
    path.resize(base);
    close(fd);
}

}  // namespace

bool walkTree(const std::string& root, const Query& query, const FoundPath& found) {
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string path = root == "/" ? std::string() : root;
    walkFolder(fd, path, query, found);
    return true;
}
