#include "QAVUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <chrono>
#include <cstdint>
#include <sys/stat.h>

namespace {

TEST(QAVUtilsTest, UUIDsAreFreshCanonicalUpperCase) {
    const QRegularExpression canonical(
        "^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString uuid = QAVUtils::generateUUID();
        ASSERT_TRUE(canonical.match(uuid).hasMatch()) << uuid.toStdString();
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 100);
}

// The bounds come from the stamp's own clock: time() reads a coarser one, which can still
// show the last second just after the stamp's clock has passed into the next.
TEST(QAVUtilsTest, TimestampIsWholeSecondsOfNow) {
    const auto secondsNow = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const int64_t before = secondsNow();
    const QString stamp = QAVUtils::generateTimestamp();
    const int64_t after = secondsNow();
    EXPECT_TRUE(QRegularExpression("^[1-9][0-9]*$").match(stamp).hasMatch()) << stamp.toStdString();
    EXPECT_GE(stamp.toLongLong(), before);
    EXPECT_LE(stamp.toLongLong(), after);
}

TEST(QAVUtilsTest, Md5DigestsUpToTheFirstNul) {
    const struct {
        QString text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {QString::fromUtf8("abc\0def", 7), "900150983cd24fb0d6963f7d28e17f72"},
        {QString::fromUtf8("\0abc", 4), "d41d8cd98f00b204e9800998ecf8427e"},
        {QString::fromUtf8("\xc3\xa9"), "66ddcd97cfdeabb2f6fb8a999b4bc76f"},  // "é" as UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(QAVUtils::md5(c.text).toStdString(), c.digest) << c.text.toStdString();
}

TEST(QAVUtilsTest, AppInfoStopsAtTheFirstAbsentValue) {
    const QVariantMap saved = QAVUtils::infoDictionary();
    const QVariantMap full{{"CFBundleShortVersionString", "2.1"},
                           {"CFBundleVersion", "77"},
                           {"CFBundleIdentifier", "org.example.App"},
                           {"CFBundleName", "App"}};
    const struct {
        const char* dropped;
        QStringList keys;
    } cases[] = {
        {nullptr, {"app_id", "app_name", "build", "version"}},
        {"CFBundleName", {"app_id", "build", "version"}},
        {"CFBundleIdentifier", {"build", "version"}},
        {"CFBundleVersion", {"version"}},
        {"CFBundleShortVersionString", {}},
    };
    for (const auto& c : cases) {
        QVariantMap info = full;
        if (c.dropped) info.remove(c.dropped);
        QAVUtils::setInfoDictionary(info);
        const QJsonObject record = QAVUtils::appInfo();
        EXPECT_EQ(record.keys(), c.keys) << (c.dropped ? c.dropped : "nothing dropped");
    }
    QAVUtils::setInfoDictionary(full);
    const QJsonObject record = QAVUtils::appInfo();
    EXPECT_EQ(record.value("version"), "2.1");
    EXPECT_EQ(record.value("build"), "77");
    EXPECT_EQ(record.value("app_id"), "org.example.App");
    EXPECT_EQ(record.value("app_name"), "App");
    QAVUtils::setInfoDictionary({});
    EXPECT_TRUE(QAVUtils::appInfo().isEmpty());
    QAVUtils::setInfoDictionary(saved);
}

TEST(QAVUtilsTest, BuiltInInfoListComesFromTheProject) {
    const QJsonObject record = QAVUtils::appInfo();
    ASSERT_EQ(record.size(), 4);
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+").match(record.value("version").toString()).hasMatch());
    EXPECT_TRUE(record.value("app_id").toString().contains('.'));
    EXPECT_FALSE(record.value("app_name").toString().isEmpty());
}

TEST(QAVUtilsTest, FoldersLieUnderTheXdgFoldersAndAreMadeOnce) {
    const QString data = QAVUtils::QAVDataPath();
    EXPECT_EQ(QFileInfo(data).path(), QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")));
    EXPECT_EQ(QFileInfo(QAVUtils::QAVCachePath()).path(),
              QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME")));
    EXPECT_EQ(QFileInfo(QAVUtils::QAVTempPath()).path(), QDir::tempPath());
    const QString name = QFileInfo(data).fileName();
    EXPECT_EQ(QFileInfo(QAVUtils::QAVCachePath()).fileName(), name);
    EXPECT_EQ(QFileInfo(QAVUtils::QAVTempPath()).fileName(), name);
    ASSERT_TRUE(QFileInfo(data).isDir());
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(data).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The path is cached: a removed folder is not made again during this process.
    ASSERT_TRUE(QDir(data).removeRecursively());
    EXPECT_EQ(QAVUtils::QAVDataPath(), data);
    EXPECT_FALSE(QFileInfo::exists(data));
}

}  // namespace
