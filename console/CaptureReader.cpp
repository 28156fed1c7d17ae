#include "CaptureReader.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kPipeSize = 1 << 20;  // what an unprivileged process may ask for

// Shown texts, translated (Language.h).
struct CaptureReaderText {
    Q_DECLARE_TR_FUNCTIONS(CaptureReader)
};

}  // namespace

CaptureReader::~CaptureReader() {
    if (ownsFd_) ::close(fd_);
}

bool CaptureReader::open(const QString& path) {
    path_ = path;
    if (path == u"-") {
        fd_ = STDIN_FILENO;
    } else {
        // Non-blocking only to open: a FIFO without a writer would hold the caller here.
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) {
            fail(errno);
            return false;
        }
        ownsFd_ = true;
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    }
    struct stat st;
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = st.st_size;
#ifdef F_SETPIPE_SZ
    // A larger pipe lets the writer run ahead in bigger steps: fewer turns of both
    // sides. Where it cannot grow, it works as it is.
    if (S_ISFIFO(st.st_mode)) ::fcntl(fd_, F_SETPIPE_SZ, kPipeSize);
#endif
    return true;
}

qsizetype CaptureReader::read(char* data, qsizetype size) {
    for (;;) {
        const ssize_t got = ::read(fd_, data, size_t(size));
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        fail(errno);
        return -1;
    }
}

void CaptureReader::fail(int error) {
    error_ = CaptureReaderText::tr("cannot read %1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(error)));
}
