// libcurl and the libraries under it are loaded when the SDK first sends, never at a
// program's start: the real console, run for a replay or its version, loads none of
// them, even with a collector configured; nor libimobiledevice and libusbmuxd, which
// only a device needs. The dynamic loader's own trace tells.
#include "LoaderTrace.h"
#include "TestCollector.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

constexpr int kRunTimeoutMs = 60000;

struct TracedRun {
    int exitCode = -1;
    QByteArray out;
    LoaderTrace trace;
};

// Runs `program` to its end with the loader tracing the files it loads.
void runTraced(TracedRun& run, const QString& program, const QStringList& args,
               QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    QTemporaryDir runtime;
    run.trace.addTo(env);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime.path());  // a console of its own
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(kRunTimeoutMs)) << args.join(' ').toStdString();
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
}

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
        TracedRun run;
        runTraced(run, QStringLiteral(PELKO_BINARY), args, env);
        EXPECT_EQ(run.exitCode, 0);
        // The trace itself works: the program's own libraries are in it.
        EXPECT_FALSE(run.trace.loadsOf("libQt6Core").isEmpty())
            << run.trace.loads().size() << " loads";
        EXPECT_EQ(run.trace.loadsOf("libcurl"), QStringList());
        EXPECT_EQ(run.trace.loadsOf("libimobiledevice"), QStringList());
        EXPECT_EQ(run.trace.loadsOf("libusbmuxd"), QStringList());
    }
    EXPECT_EQ(collector.requestCount(), 0);
}

// The control: a send loads libcurl, by dlopen and not as a library the program needs.
TEST(CurlLoadingTest, FirstSendLoadsCurlAtRunTime) {
    TestCollector collector;
    TracedRun run;
    runTraced(run, QStringLiteral(QAV_QUEUE_TOOL),
              {"send", collector.url("/loaded"), "loaded-body"});
    EXPECT_EQ(run.out, "ok\n");
    ASSERT_EQ(collector.requestCount(), 1);
    const QStringList loads = run.trace.loadsOf("libcurl");
    ASSERT_EQ(loads.size(), 1) << loads.join('\n').toStdString();
    EXPECT_TRUE(loads.first().contains("dynamically loaded by")) << loads.first().toStdString();
}

}  // namespace
