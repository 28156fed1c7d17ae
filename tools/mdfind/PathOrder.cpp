#include "PathOrder.h"

#include <unistd.h>

#include <vector>

bool walkOrderLess(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        // A slash ends a component, so it sorts before every byte a name can hold.
        const auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
        return rank(a[i]) < rank(b[i]);
    }
    return a.size() < b.size();
}

std::string absolutePath(std::string_view path) {
    std::string joined;
    if (path.empty() || path.front() != '/') {
        std::vector<char> buffer(4096);
        while (getcwd(buffer.data(), buffer.size()) == nullptr && buffer.size() < (1u << 20))
            buffer.resize(buffer.size() * 2);
        joined = buffer.data();
        joined += '/';
    }
    joined += path;
    std::string out;
    for (char c : joined) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}
