#include "LoadedLibrary.h"

#include <QFile>

#include <dlfcn.h>

namespace {

// The dynamic loader's text for the last failure, or a stand-in when it has none.
QString loaderError() {
    const char* reason = ::dlerror();
    return reason ? QString::fromLocal8Bit(reason) : QStringLiteral("unknown reason");
}

}  // namespace

void* LoadedLibrary::open(const QString& file, QString* reason) {
    void* handle = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle) return handle;
    *reason = loaderError();
    // The loader's text may start with the file, which whoever says why names already.
    if (reason->startsWith(file + QLatin1String(": "))) reason->remove(0, file.size() + 2);
    return nullptr;
}

void* LoadedLibrary::symbol(void* handle, const char* name, QString* reason) {
    void* address = ::dlsym(handle, name);
    if (!address) *reason = QStringLiteral("%1 not found: %2").arg(QLatin1String(name), loaderError());
    return address;
}

QString LoadedLibrary::cannotLoad(const QString& file, const QString& reason) {
    return QStringLiteral("%1 cannot be loaded: %2").arg(file, reason);
}
