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
    if (!handle) *reason = loaderError();
    return handle;
}

void* LoadedLibrary::symbol(void* handle, const char* name, QString* reason) {
    void* address = ::dlsym(handle, name);
    if (!address) *reason = QStringLiteral("%1 not found: %2").arg(QLatin1String(name), loaderError());
    return address;
}
