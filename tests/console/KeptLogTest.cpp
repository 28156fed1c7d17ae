// The kept log gives back what it was given: every record's texts, level and device,
// and the notes in their places, whether its blocks are packed yet or not.
#include "KeptLog.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

constexpr int kRecords = 3 * KeptRecordBlock::kCapacity + 100;

const StreamDevice kDevices[] = {{u"udid-a"_qs, u"iPhone A"_qs, {}, {}}, {u"udid-b"_qs, u"iPhone B"_qs, {}, {}}};

// Record `i`: plain, non-ASCII, empty and long texts, every level, two devices.
LogInfo record(int i) {
    const QString log = i % 7 == 0   ? QString()
                        : i % 5 == 0 ? u"caf\u00e9 \u4f60\u597d %1"_qs.arg(i)
                        : i % 997 == 0 ? QString(70000, u'x') + QString::number(i)
                                       : u"line %1 of the log"_qs.arg(i);
    return LogInfo(u"Dec  4 01:08:%1"_qs.arg(i % 60, 2, 10, QChar(u'0')), u"iPhone"_qs,
                   i % 3 ? u"MyApp"_qs : u"\u00e9t\u00e9d"_qs, i % 4, log);
}

QString text(const LogInfo& r) {
    return QStringList{r.date().toString(), r.device().toString(), r.process().toString(),
                       QString::number(r.level()), r.log().toString()}
        .join(u'|');
}

// What a re-feed with `filter` writes, one text an entry.
QStringList refeed(KeptLog& kept, const LogFilter& filter = {}) {
    QStringList out;
    const auto writer = [&](const LogInfo* r, const QString* note) { out.append(r ? text(*r) : *note); };
    QSignalSpy refed(&kept, &KeptLog::refed);
    kept.refeed(filter, writer, writer, [](const LogFilterPass&) {});
    EXPECT_TRUE(refed.wait(20000));
    return out;
}

}  // namespace

TEST(KeptLog, GivesBackEveryEntryBeforeAndAfterItsBlocksArePacked) {
    KeptLog kept;
    QStringList all, levelTwo;
    for (int i = 0; i < kRecords; ++i) {
        if (i % 1000 == 0) {
            kept.keepNote(u"note %1"_qs.arg(i));
            all.append(u"note %1"_qs.arg(i));
            levelTwo.append(all.back());
        }
        const LogInfo r = record(i);
        kept.keepRecord(r, kDevices[i % 2]);
        all.append(text(r));
        if (r.level() >= 2 && i % 2 == 1) levelTwo.append(text(r));
    }
    LogFilter levelOnB;
    levelOnB.minimumLevel = 2;
    levelOnB.devices = QStringList{u"iPhone B"_qs};
    // At once, while the packer works, and once every full block is packed.
    EXPECT_EQ(refeed(kept), all);
    QSignalSpy packed(&kept, &KeptLog::blockPacked);
    while (kept.packedBlocks() < 3) ASSERT_TRUE(packed.wait(20000));
    EXPECT_EQ(refeed(kept, levelOnB), levelTwo);
    EXPECT_EQ(refeed(kept), all);
    kept.clear();
    EXPECT_EQ(refeed(kept), QStringList());
}
