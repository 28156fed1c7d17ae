// Loads a generated relay stream into the console window on the offscreen platform and
// reports wall time (and the main thread's CPU time), peak RSS and RSS per line beyond the text, the time to paint one
// screenful at the end, the event loop's longest stall while a device streams (the view
// following the end, then held above it), and a find over the whole log.
//   window_bench [--lines N] [--widget pelko|plaintext] [--filters]
// `plaintext` appends the same segments to a QPlainTextEdit, the baseline. `--filters`
// puts the filter bar in the window as the console does, which keeps every line.

#include "AppDelegate.h"
#include "LogTextStore.h"
#include "LogFind.h"
#include "LogFonts.h"
#include "LogView.h"
#include "MainWindow.h"
#include "SyslogGenerator.h"
#include "SyslogReader.h"
#include "WindowFilters.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr qsizetype kChunk = 64 * 1024;
constexpr int kStreamRecordsPerSecond = 20000;
constexpr int kStreamTickMs = 1;
constexpr int kStreamSeconds = 3;

long statusKiB(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(int(std::strlen(field))).trimmed().split(' ')[0].toLong();
    return -1;
}

// The main thread's own CPU time: on a busy machine it tells more than the wall clock.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// The baseline: the same segments into a QPlainTextEdit with char formats.
class PlainTextView : public TextView {
public:
    PlainTextView() {
        edit.setReadOnly(true);
        edit.resize(1100, 700);
        QObject::connect(&store, &LogTextStore::textAppended, &edit, [this](qsizetype start, qsizetype length) {
            QTextCursor cursor(edit.document());
            cursor.movePosition(QTextCursor::End);
            const auto& run = store.runs()[store.runIndexAt(start)];
            const auto& style = store.style(run.style);
            QTextCharFormat format;
            if (style.font) format.setFont(resolveFont(style.font));
            if (style.foreground) format.setForeground(*style.foreground);
            if (style.background) format.setBackground(*style.background);
            cursor.insertText(store.text().sliced(start, length).toString(), format);
            // The text lives in the document; the store keeps none of it.
        });
    }
    LogTextStore* textStorage() override { return &store; }
    void scrollRangeToVisible(qsizetype, qsizetype) override {
        edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
    }
    LogTextStore store;
    QPlainTextEdit edit;
};

void feed(const QByteArray& stream, SyslogStream& state) {
    for (qsizetype at = 0; at < stream.size(); at += kChunk) {
        syslog_data_callback(nullptr, SocketCallbackType::Data, nullptr,
                             QByteArrayView(stream).sliced(at, std::min(kChunk, stream.size() - at)), &state);
        QCoreApplication::processEvents();
    }
}

// Times a find from the top of the log: its first match, its full count, and the
// longest the event loop waited meanwhile.
void findFigures(LogFind& find, const QString& needle) {
    QElapsedTimer clock;
    qint64 first = -1, all = -1, longest = 0, last = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.nsecsElapsed() - last);
        last = clock.nsecsElapsed();
    });
    auto firstSeen = QObject::connect(&find, &LogFind::currentChanged, [&] {
        if (first < 0) first = clock.nsecsElapsed();
    });
    auto done = QObject::connect(&find, &LogFind::progress, [&] {
        if (find.isActive() && !find.isCounting() && all < 0) {
            all = clock.nsecsElapsed();
            loop.quit();
        }
    });
    clock.start();
    tick.start(1);
    find.search(needle, {}, 0);
    longest = std::max(longest, clock.nsecsElapsed());  // the first slice runs in the call
    if (all < 0) loop.exec();
    QObject::disconnect(firstSeen);
    QObject::disconnect(done);
    std::printf("find \"%s\": matches=%lld firstMatch=%.1fms fullCount=%.0fms longestStall=%.1fms\n",
                qUtf8Printable(needle), (long long)find.count(), first / 1e6, all / 1e6, longest / 1e6);
    find.clear();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    qsizetype lines = 1000000;
    bool plain = false, filtered = false;
    for (int i = 1; i < argc; ++i) filtered = filtered || std::strcmp(argv[i], "--filters") == 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0) lines = std::atoll(argv[i + 1]);
        if (std::strcmp(argv[i], "--widget") == 0) plain = std::strcmp(argv[i + 1], "plaintext") == 0;
    }

    // Every message shown: none is blocked, so a million messages make a million lines.
    SyslogGenerator generator(3);
    QByteArray stream;
    stream.reserve(lines * 300);
    for (qsizetype i = 0; i < lines; ++i) {
        QByteArray m = generator.message();
        if (!m.startsWith("this line")) {
            stream += m;
            stream += '\0';
        } else {
            --i;
        }
    }
    QByteArray live = SyslogGenerator(4).stream(8 << 20);

    AppDelegate delegate;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<PlainTextView> baseline;
    if (plain) {
        baseline = std::make_unique<PlainTextView>();
        delegate.setLogView(baseline.get());
        baseline->edit.show();
    } else {
        window = std::make_unique<MainWindow>(&delegate);
        window->show();
    }
    AppDelegate::LaunchOptions launch;
    launch.startCapture = false;
    delegate.applicationDidFinishLaunching(launch);
    std::unique_ptr<WindowFilters> filters;
    if (window && filtered) filters = std::make_unique<WindowFilters>(*window, delegate);
    delegate.setBlockProcesses({});
    QCoreApplication::processEvents();

    const long rssBefore = statusKiB("VmRSS:");
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = threadCpuSeconds();
    SyslogStream state;
    feed(stream, state);
    // Scroll to the end and show it.
    if (window) {
        QEventLoop loop;
        QObject::connect(window->logView(), &LogView::frameShown, &loop, &QEventLoop::quit);
        LogView* view = window->logView();
        view->scrollRangeToVisible(view->textStorage()->length(), 0);  // a frame is due
        loop.exec();
        window->logView()->viewport()->repaint();
    } else {
        baseline->edit.viewport()->repaint();
    }
    const double seconds = wall.nsecsElapsed() / 1e9;
    const double cpuSeconds = threadCpuSeconds() - cpuBefore;
    const long rssAfter = statusKiB("VmRSS:");
    const qsizetype textUnits = delegate.logView()->textStorage()->length();
    const double perLine = ((rssAfter - rssBefore) * 1024.0 - (plain ? 0 : textUnits * 2.0)) / double(lines);

    QElapsedTimer paint;
    constexpr int kPaints = 50;
    paint.start();
    for (int i = 0; i < kPaints; ++i) {
        if (window) window->logView()->viewport()->repaint();
        else baseline->edit.viewport()->repaint();
    }
    const double paintMs = paint.nsecsElapsed() / 1e6 / kPaints;

    // A device streaming at 20,000 records per second: how long is the loop ever busy,
    // following the end and held higher up?
    qsizetype streamed = 0;
    auto longestStallWhileStreaming = [&] {
        qint64 longest = 0;
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        const int perTick = kStreamRecordsPerSecond * kStreamTickMs / 1000;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QEventLoop loop;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
            qsizetype end = streamed;
            for (int k = 0; k < perTick && end < live.size(); ++k) {
                const char* nul = static_cast<const char*>(std::memchr(live.constData() + end, 0, live.size() - end));
                end = nul ? nul - live.constData() + 1 : live.size();
            }
            syslog_data_callback(nullptr, SocketCallbackType::Data, nullptr,
                                 QByteArrayView(live).sliced(streamed, end - streamed), &state);
            streamed = end;
            if (clock.elapsed() > kStreamSeconds * 1000 || streamed >= live.size()) loop.quit();
        });
        tick.start(kStreamTickMs);
        loop.exec();
        return longest;
    };
    const qint64 longestStall = longestStallWhileStreaming();
    qint64 longestHeldStall = -1;
    if (window) {
        window->logView()->setFollowing(false);
        longestHeldStall = longestStallWhileStreaming();
    }

    std::printf("%-10s lines=%lld wall=%.2fs mainThreadCpu=%.2fs peakRSS=%.0fMiB rssPerLineBeyondText=%.0fB "
                "paintScreenful=%.2fms longestStall@20k/s=%.1fms held=%.1fms\n",
                plain ? "plaintext" : filters ? "filters" : "pelko", (long long)lines, seconds, cpuSeconds,
                statusKiB("VmHWM:") / 1024.0, perLine, paintMs, longestStall / 1e6, longestHeldStall / 1e6);
    if (window) {
        const QStringView text = window->logView()->textStorage()->text();
        // A needle on many lines, the end of the last line, and one that is nowhere.
        findFigures(*window->find(), QStringLiteral("kernel"));
        findFigures(*window->find(), text.sliced(text.size() - 17, 16).toString());
        findFigures(*window->find(), QStringLiteral("no such text"));
    }
    return 0;
}
