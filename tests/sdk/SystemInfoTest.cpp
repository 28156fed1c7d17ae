#include "QAVHostProbe.h"
#include "QAVSystemInfo.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <net/if.h>

namespace {

TEST(HostProbeTest, MemAvailableFromMeminfo) {
    struct Case {
        const char* meminfo;
        std::optional<quint64> kib;
    } cases[] = {
        {"MemTotal:       16314188 kB\nMemFree:         1234 kB\nMemAvailable:    9876543 kB\n",
         9876543},
        {"MemAvailable: 0 kB\n", 0},
        {"MemTotal: 1 kB\nMemFree: 2 kB\n", std::nullopt},  // kernels before 3.14
        {"MemAvailable: lots kB\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qavhost::parseMemAvailable(c.meminfo), c.kib) << c.meminfo;
}

// The machine id must not leave the machine: the identifier is a keyed hash of it,
// stable for one application and different for another.
TEST(HostProbeTest, ApplicationSpecificIdHidesTheMachineId) {
    const QByteArray machine = "0123456789abcdef0123456789abcdef\n";
    const QString id = qavhost::applicationSpecificId(machine, "org.pelko.Pelko");
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(id)
                    .hasMatch())
        << id.toStdString();
    EXPECT_EQ(id, qavhost::applicationSpecificId(machine.trimmed(), "org.pelko.Pelko"));
    EXPECT_NE(id, qavhost::applicationSpecificId(machine, "org.other.App"));
    EXPECT_FALSE(QString(id).remove(QChar(0x2d)).toLower().contains("0123456789abcdef"));
}

TEST(HostProbeTest, FirstLineOfSysfsValues) {
    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    EXPECT_EQ(qavhost::firstLineOrDash(write("vendor", "LENOVO\n")), "LENOVO");
    EXPECT_EQ(qavhost::firstLineOrDash(write("model", "20HR  \n")), "20HR  ");
    EXPECT_EQ(qavhost::firstLineOrDash(write("empty", "\n")), "-");
    EXPECT_EQ(qavhost::firstLineOrDash(dir.filePath("missing")), "-");
}

TEST(SystemInfoTest, FreeDiskspaceOfAnUnreadableFileSystemIsAllOnes) {
    EXPECT_EQ(QAVSystemInfo::freeDiskspaceAt("/nonexistent/qav/folder"),
              18446744073709551615ULL);
    EXPECT_LT(QAVSystemInfo::getFreeDiskspace(), 18446744073709551615ULL);
}

TEST(SystemInfoTest, ResolutionIsPointsTimesScaleTruncated) {
    struct Case {
        QSizeF points;
        double scale;
        const char* text;
    } cases[] = {
        {{1440, 900}, 2, "2880 x 1800"},
        {{1920, 1080}, 1, "1920 x 1080"},
        {{1366, 768}, 1.25, "1707 x 960"},
        {{}, 0, "0 x 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QAVSystemInfo::resolutionText(c.points, c.scale), c.text) << c.text;
    // The test runs a QCoreApplication: there is no screen.
    EXPECT_EQ(QAVSystemInfo::screenResolution(), "0 x 0");
}

TEST(SystemInfoTest, FirstRunMarkers) {
    EXPECT_FALSE(QAVSystemInfo::isFirstRunWithKey("launch-marker"));
    EXPECT_TRUE(QAVSystemInfo::isFirstRunWithKey("launch-marker"));
    EXPECT_FALSE(QAVSystemInfo::isFirstRunWithKey("another-marker"));
}

TEST(SystemInfoTest, MacAddressOfMissingInterface) {
    if (::if_nametoindex("en0") != 0) GTEST_SKIP() << "this host has an interface en0";
    EXPECT_EQ(QAVSystemInfo::macAddress(), "if_nametoindex failure");
}

TEST(SystemInfoTest, RecordIsANewCopyEachTime) {
    QJsonObject first = QAVSystemInfo::systemInfo();
    const QStringList keys{"brand",      "device_id", "free_ram",   "free_space", "is_debuggable",
                           "network_type", "os_type", "os_version", "resolution", "sub_brand"};
    EXPECT_EQ(first.keys(), keys);
    EXPECT_EQ(first.value("os_type"), "Linux");
    EXPECT_NE(first.value("brand"), "Apple");
    EXPECT_EQ(first.value("is_debuggable"), false);
    first.insert("extra", 1);
    const QJsonObject second = QAVSystemInfo::systemInfo();
    EXPECT_FALSE(second.contains("extra"));
    EXPECT_EQ(second.value("network_type"), first.value("network_type"));
    EXPECT_EQ(second.value("device_id"), first.value("device_id"));
    if (QFile::exists("/etc/machine-id")) {
        QFile id("/etc/machine-id");
        ASSERT_TRUE(id.open(QIODevice::ReadOnly));
        const QByteArray machine = id.readAll().trimmed();
        EXPECT_FALSE(second.value("device_id").toString().remove('-').toLower().contains(
            QString::fromLatin1(machine.left(12))));
    }
}

}  // namespace
