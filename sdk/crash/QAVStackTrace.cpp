#include "QAVStackTrace.h"

#include <QFileInfo>

#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

namespace qavstack {

namespace {
constexpr int kImageColumns = 36;
constexpr int kNumberColumns = 4;
}  // namespace

void warmUp() {
    void* frames[2];
    ::backtrace(frames, 2);
}

int capture(void** frames, int max, const void* from) {
    void* all[kMaxFrames * 2];
    const int count = ::backtrace(all, kMaxFrames * 2);
    int start = 0;
    for (int i = 0; i < count; ++i)
        if (all[i] == from) {
            start = i;
            break;
        }
    int n = 0;
    for (int i = start; i < count && n < max; ++i) frames[n++] = all[i];
    return n;
}

QString demangle(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || !readable) return QString::fromUtf8(name);
    QString text = QString::fromUtf8(readable);
    std::free(readable);
    return text;
}

QString formatLine(int index, const QString& image, uintptr_t address, const QString& symbol,
                   uintptr_t offset) {
    return QString::number(index).leftJustified(kNumberColumns) +
           image.leftJustified(kImageColumns) +
           QStringLiteral("0x%1 ").arg(quint64(address), 16, 16, QLatin1Char('0')) + symbol +
           QStringLiteral(" + ") + QString::number(quint64(offset));
}

QStringList symbolicate(void* const* frames, int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        const auto address = reinterpret_cast<uintptr_t>(frames[i]);
        Dl_info info{};
        QString image = QStringLiteral("???");
        QString symbol = image;
        uintptr_t offset = 0;
        if (::dladdr(frames[i], &info) != 0) {
            if (info.dli_fname && *info.dli_fname)
                image = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
            if (info.dli_sname) {
                symbol = demangle(info.dli_sname);
                offset = address - reinterpret_cast<uintptr_t>(info.dli_saddr);
            } else {
                symbol = image;
                offset = address - reinterpret_cast<uintptr_t>(info.dli_fbase);
            }
        }
        lines.append(formatLine(i, image, address, symbol, offset));
    }
    return lines;
}

}  // namespace qavstack
