// libcurl and the libraries under it are loaded when the SDK first sends, never at a
// program's start: the real console, run for a replay or its version, loads none of
// them, even with a collector configured; nor libimobiledevice and libusbmuxd, which
// only a device needs. The dynamic loader's own trace tells.
#include "TestCollector.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

constexpr int kRunTimeoutMs = 60000;

struct TracedRun {
    int exitCode = -1;
    QByteArray out;
    // "file=NAME [...]; needed by ..." or "...; dynamically loaded by ...", one a file.
    QStringList loads;
};

// Runs `program` with the loader tracing the files it loads (LD_DEBUG=files) into a
// folder of its own, so that nothing the program prints mixes with the trace.
TracedRun runTraced(const QString& program, const QStringList& args,
                    QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    QTemporaryDir trace;
    QTemporaryDir runtime;
    env.insert("LD_DEBUG", "files");
    env.insert("LD_DEBUG_OUTPUT", trace.filePath("ld"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime.path());  // a console of its own
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    TracedRun run;
    EXPECT_TRUE(process.waitForFinished(kRunTimeoutMs)) << args.join(' ').toStdString();
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    static const QRegularExpression load(
        QStringLiteral("file=(\\S+) .*(needed by|dynamically loaded by)"));
    for (const QString& name : QDir(trace.path()).entryList(QDir::Files)) {
        QFile file(trace.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QString& line : QString::fromLocal8Bit(file.readAll()).split('\n'))
            if (load.match(line).hasMatch()) run.loads.append(line.trimmed());
    }
    return run;
}

QStringList loadsOf(const TracedRun& run, const char* library) {
    return run.loads.filter(
        QRegularExpression(QStringLiteral("file=\\S*/?%1[-.]").arg(QLatin1String(library))));
}

QStringList curlLoads(const TracedRun& run) { return loadsOf(run, "libcurl"); }

TEST(CurlLoadingTest, ReplayVersionAndHelpLoadNoCurlNorDeviceLibraries) {
    QTemporaryDir folder;
    const QString empty = folder.filePath("empty.log");
    ASSERT_TRUE(QFile(empty).open(QIODevice::WriteOnly));
    TestCollector collector;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QAV_COLLECTOR_URL", collector.url(""));
    const QStringList runs[] = {
        {"--stdout", "--color=never", "--replay", empty},
        {"--version"},
        {"--help"},
    };
    for (const QStringList& args : runs) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const TracedRun run = runTraced(QStringLiteral(PELKO_BINARY), args, env);
        EXPECT_EQ(run.exitCode, 0);
        // The trace itself works: the program's own libraries are in it.
        EXPECT_FALSE(run.loads.filter("libQt6Core").isEmpty()) << run.loads.size() << " loads";
        EXPECT_EQ(curlLoads(run), QStringList());
        EXPECT_EQ(loadsOf(run, "libimobiledevice"), QStringList());
        EXPECT_EQ(loadsOf(run, "libusbmuxd"), QStringList());
    }
    EXPECT_EQ(collector.requestCount(), 0);
}

// The control: a send loads libcurl, by dlopen and not as a library the program needs.
TEST(CurlLoadingTest, FirstSendLoadsCurlAtRunTime) {
    TestCollector collector;
    const TracedRun run = runTraced(QStringLiteral(QAV_QUEUE_TOOL),
                                    {"send", collector.url("/loaded"), "loaded-body"});
    EXPECT_EQ(run.out, "ok\n");
    ASSERT_EQ(collector.requestCount(), 1);
    const QStringList loads = curlLoads(run);
    ASSERT_EQ(loads.size(), 1) << loads.join('\n').toStdString();
    EXPECT_TRUE(loads.first().contains("dynamically loaded by")) << loads.first().toStdString();
}

}  // namespace
