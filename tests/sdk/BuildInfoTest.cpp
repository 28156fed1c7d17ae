#include "QAVBuildInfo.h"
#include "QAVCrashHandler.h"
#include "QAVImageList.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <dlfcn.h>

namespace {

TEST(BuildInfoTest, UUIDForm) {
    qavbuild::BuildUUID bytes;
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(i);
    EXPECT_STREQ(qavbuild::formatUUID(bytes).data(), "00010203-0405-0607-0809-0A0B0C0D0E0F");
    EXPECT_STREQ(qavbuild::archLabel(qavbuild::HeaderWidth::Bits64), "arm64");
    EXPECT_STREQ(qavbuild::archLabel(qavbuild::HeaderWidth::Bits32), "armv7");
    uint32_t magic = 0;
    const char notElf[] = "\xca\xfe\xba\xbe....";
    EXPECT_FALSE(qavbuild::headerWidth(notElf, &magic));
    EXPECT_EQ(magic, 0xbebafecau);
}

// Without registerCallback the list stays empty and reports carry no build members;
// with it, the main program's build-id is the application's UUID. (One test: the
// registration cannot be undone within a process.)
TEST(BuildInfoTest, ApplicationImageBuildId) {
    EXPECT_FALSE(QAVCrashHandler::appBuildInfo());
    EXPECT_FALSE(QAVCrashHandler::generateCrashInfo().value("app").toObject().contains("build_uuid"));

    QAVCrashHandler::registerCallback();
    const std::optional<QJsonObject> info = QAVCrashHandler::appBuildInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value("arch"), sizeof(void*) == 8 ? "arm64" : "armv7");
    const QString uuid = info->value("uuid").toString();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$").match(uuid).hasMatch());
    const QJsonObject app = QAVCrashHandler::generateCrashInfo().value("app").toObject();
    EXPECT_EQ(app.value("build_uuid"), uuid);
    EXPECT_EQ(app.value("arch"), info->value("arch"));

    // An image loaded later joins the list, and the application's record stays.
    const char* candidates[] = {"libbz2.so.1.0", "liblzma.so.5", "libexpat.so.1", "libffi.so.8"};
    for (const char* name : candidates) {
        if (::dlopen(name, RTLD_NOW | RTLD_NOLOAD)) continue;
        if (!::dlopen(name, RTLD_NOW)) continue;
        QAVCrashHandler::registerCallback();
        bool listed = false;
        for (ImageListEntry* e = imageList().head.load(); e; e = e->next.load())
            listed = listed || QString::fromLocal8Bit(e->path).contains(name);
        EXPECT_TRUE(listed) << name;
        EXPECT_EQ(QAVCrashHandler::appBuildInfo(), info);
        break;
    }

    // The program's build-id as binutils reads it from the file.
    const QString readelf = QStandardPaths::findExecutable("readelf");
    if (readelf.isEmpty()) GTEST_SKIP() << "readelf is not installed";
    QProcess tool;
    tool.start(readelf, {"-n", QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QRegularExpressionMatch m =
        QRegularExpression("Build ID: ([0-9a-f]{32})").match(tool.readAllStandardOutput());
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(QString(uuid).remove('-').toLower(), m.captured(1));
}

}  // namespace
