#pragma once

#include <QString>

// What the libraries opened on first use (libcurl, the device libraries) share: opening
// one by file name, and finding its functions, each failure said in words.
//
// Thread: any.
namespace LoadedLibrary {

// Opens `file` (a soname or a path) with its symbols kept local and bound at once, so a
// library that cannot be bound fails here, with its reason, and not in the middle of a
// call; nullptr with `reason` set when it cannot be opened (the reason does not repeat
// the file's name).
void* open(const QString& file, QString* reason);

// What is said of `file` when open() or find() fails with `reason`.
QString cannotLoad(const QString& file, const QString& reason);

// The address of `name` in `handle`; nullptr with `reason` set when it has none.
void* symbol(void* handle, const char* name, QString* reason);

// Sets `function` to the function `name` of `handle`; false with `reason` set when the
// library lacks it.
template <typename Function>
bool find(void* handle, const char* name, Function* function, QString* reason) {
    *function = reinterpret_cast<Function>(symbol(handle, name, reason));
    return *function != nullptr;
}

}  // namespace LoadedLibrary
