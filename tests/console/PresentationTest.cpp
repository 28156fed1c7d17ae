#include "AppDelegate.h"
#include "ConsoleSettings.h"
#include "LogStyle.h"
#include "LogTextStore.h"

#include <gtest/gtest.h>

namespace {

// A text view over a store that counts the scrolls asked of it.
class FakeView : public TextView {
public:
    LogTextStore* textStorage() override { return &store; }
    void scrollRangeToVisible(qsizetype location, qsizetype length) override {
        ++scrolls;
        EXPECT_EQ(location, store.length());
        EXPECT_EQ(length, 0);
    }
    LogTextStore store;
    int scrolls = 0;
};

struct Run {
    QString text;
    ShownStyle style;
};

std::vector<Run> runsOf(const LogTextStore& store) {
    std::vector<Run> runs;
    for (std::size_t i = 0; i < store.runs().size(); ++i)
        runs.push_back({store.text().sliced(store.runs()[i].start, store.runEnd(i) - store.runs()[i].start).toString(),
                        store.style(store.runs()[i].style)});
    return runs;
}

class Presentation : public ::testing::Test {
protected:
    Presentation() {
        delegate.setLogView(&view);
        delegate.setStatView(&status);
        delegate.fillLists();
        delegate.setShowDate(true);
    }
    LogInfo record(const char* process, int32_t level = 1, const char* text = "hello",
                   const char* date = "Jan 12 10:11:12") {
        return LogInfo(QString::fromUtf8(date), QStringLiteral("iPhone"), QString::fromUtf8(process),
                       level, QString::fromUtf8(text));
    }
    QString shown() const { return view.store.text().toString(); }

    FakeView view;
    StatusField status;
    AppDelegate delegate;
};

TEST_F(Presentation, ShowsTimeProcessAndTextWithTheirStyles) {
    delegate.logMsg(record("Demo"));
    const auto runs = runsOf(view.store);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, u"10:11:12");
    EXPECT_EQ(runs[0].style.background, LogStyle::clearColor());
    EXPECT_EQ(runs[0].style.foreground, LogStyle::blackColor());
    EXPECT_EQ(runs[0].style.font, LogStyle::messageFont());
    EXPECT_EQ(runs[1].text, QString::fromUtf8(" Demo➜"));
    EXPECT_EQ(runs[1].style.background, LogStyle::whiteColor());
    EXPECT_EQ(runs[1].style.foreground, LogStyle::brownColor());
    EXPECT_EQ(runs[1].style.font, LogStyle::processFont());
    EXPECT_EQ(runs[2].text, u"hello\n");
    EXPECT_EQ(runs[2].style.background, LogStyle::whiteColor());
    EXPECT_EQ(runs[2].style.foreground, LogStyle::lightGrayColor());
    EXPECT_EQ(view.scrolls, 1);
}

TEST_F(Presentation, DateColoursFollowTheLevel) {
    const struct {
        int32_t level;
        QColor background, foreground;
    } cases[] = {{0, LogStyle::clearColor(), LogStyle::blackColor()},
                 {1, LogStyle::clearColor(), LogStyle::blackColor()},
                 {2, LogStyle::orangeColor(), LogStyle::blueColor()},
                 {3, LogStyle::redColor(), LogStyle::whiteColor()}};
    for (const auto& c : cases) {
        LogTextStore& store = view.store;
        store.deleteCharacters(0, store.length());
        delegate.logMsg(record("Demo", c.level));
        const auto& style = store.style(store.runs()[0].style);
        EXPECT_EQ(style.background, c.background) << c.level;
        EXPECT_EQ(style.foreground, c.foreground) << c.level;
    }
}

TEST_F(Presentation, TheShownTimeIsTheLastEightCharacters) {
    for (const char* date : {"Jan 12 10:11:12", "Jan  1 10:11:12", "Jan 1 10:11:12"}) {
        view.store.deleteCharacters(0, view.store.length());
        delegate.logMsg(record("Demo", 1, "x", date));
        EXPECT_TRUE(shown().startsWith(u"10:11:12 Demo")) << date;
    }
}

TEST_F(Presentation, FlagsChooseDeviceLabelAndDate) {
    const struct {
        bool device, date;
        const char* line;
    } cases[] = {{false, false, " Demo➜hello\n"},
                 {true, false, "[iPhone] Demo➜hello\n"},
                 {false, true, "10:11:12 Demo➜hello\n"},
                 {true, true, "[iPhone]10:11:12 Demo➜hello\n"}};
    for (const auto& c : cases) {
        view.store.deleteCharacters(0, view.store.length());
        delegate.setShowDeviceName(c.device);
        delegate.setShowDate(c.date);
        delegate.logMsg(record("Demo"));
        EXPECT_EQ(shown(), QString::fromUtf8(c.line));
    }
}

TEST_F(Presentation, BlockListComparesWholeNames) {
    delegate.logMsg(record("SpringBoard", 3));
    EXPECT_EQ(shown(), QString());
    EXPECT_EQ(view.scrolls, 0);
    delegate.logMsg(record("SpringBoard(FrontBoard)"));
    EXPECT_TRUE(shown().contains(u"SpringBoard(FrontBoard)"));
}

TEST_F(Presentation, HighlightListMatchesFragmentsCaseSensitively) {
    const struct {
        const char* process;
        bool lit;
    } cases[] = {{"installd", true}, {"com.apple.installd.helper", true}, {"Installd", false},
                 {"Demo", false}};
    for (const auto& c : cases) {
        view.store.deleteCharacters(0, view.store.length());
        delegate.logMsg(record(c.process));
        const auto& message = view.store.style(view.store.runs().back().style);
        EXPECT_EQ(message.background, c.lit ? LogStyle::amberColor() : LogStyle::whiteColor()) << c.process;
        EXPECT_EQ(message.foreground, c.lit ? LogStyle::whiteColor() : LogStyle::lightGrayColor()) << c.process;
    }
    delegate.setLightProcesses({QString()});
    view.store.deleteCharacters(0, view.store.length());
    delegate.logMsg(record("Demo"));
    EXPECT_EQ(view.store.style(view.store.runs().back().style).background, LogStyle::whiteColor());
}

TEST_F(Presentation, RelayStartShowsOnlyTheSeparatorAndDoesNotScroll) {
    delegate.logMsg(record("syslog_relay", 3, "no start here"));
    EXPECT_EQ(shown(), QString());
    delegate.logMsg(record("syslog_relay", 0, "Start of relay"));
    const QString separator = shown();
    EXPECT_EQ(separator.size(), 57);
    EXPECT_EQ(separator, QString::fromUtf8("────── ✂︎ ────── ✂︎ ────── ✂︎ ────── ✂︎ ────── ✂︎ ──────\n"));
    const auto runs = runsOf(view.store);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].style.font, LogStyle::separatorFont());
    EXPECT_FALSE(runs[0].style.background);
    EXPECT_FALSE(runs[0].style.foreground);
    EXPECT_EQ(view.scrolls, 0);
}

TEST_F(Presentation, StatusNoteAndDeviceChange) {
    delegate.applyDeviceChange(true, 1, QStringLiteral("abc"));
    EXPECT_EQ(status.stringValue(), u"1 台设备已连接");
    delegate.applyDeviceChange(false, 0, QStringLiteral("abc"));
    EXPECT_EQ(status.stringValue(), u"等待设备连接");
    delegate.applyDeviceChange(false, -3, QStringLiteral("%1"));
    EXPECT_EQ(status.stringValue(), u"等待设备连接");
    EXPECT_EQ(shown(), u"设备:abc 已连接\n设备:abc 已断开\n设备:%1 已断开\n");
    const auto runs = runsOf(view.store);
    ASSERT_EQ(runs.size(), 1u);  // notes share one style, so one run
    EXPECT_EQ(runs[0].style.background, LogStyle::grayColor());
    EXPECT_EQ(runs[0].style.foreground, LogStyle::blackColor());
    EXPECT_FALSE(runs[0].style.font);
    EXPECT_EQ(view.scrolls, 0);
}

TEST_F(Presentation, CleanLogLeavesTheLastCharacter) {
    delegate.cleanLog();
    EXPECT_EQ(view.store.length(), 0);
    delegate.logStat(QString());
    delegate.cleanLog();
    EXPECT_EQ(shown(), u"\n");
    delegate.logMsg(record("Demo", 3));
    delegate.logMsg(record("Demo"));
    const QString status = QStringLiteral("kept");
    this->status.setStringValue(status);
    delegate.cleanLog();
    EXPECT_EQ(shown(), u"\n");
    EXPECT_EQ(view.store.style(view.store.runs()[0].style).background, LogStyle::whiteColor());
    EXPECT_EQ(this->status.stringValue(), status);
}

TEST_F(Presentation, WithoutViewsNothingHappens) {
    AppDelegate bare;
    bare.fillLists();
    bare.setShowDate(true);
    bare.logMsg(record("Demo"));
    bare.logMsg(record("syslog_relay", 1, "Start"));
    bare.logStat(QStringLiteral("note"));
    bare.applyDeviceChange(true, 1, QStringLiteral("x"));
    bare.cleanLog();
    EXPECT_EQ(bare.statView(), nullptr);
}

TEST(ConsoleSettingsTest, DefaultsShowDatesAndHideDeviceLabels) {
    {
        QSettings settings = ConsoleSettings::userSettings();
        settings.clear();
    }
    AppDelegate delegate;
    delegate.readSettings();
    EXPECT_TRUE(delegate.showDate());
    EXPECT_FALSE(delegate.showDeviceName());
    {
        QSettings settings = ConsoleSettings::userSettings();
        settings.setValue(QLatin1String(ConsoleSettings::kHideDate), true);
        settings.setValue(QLatin1String(ConsoleSettings::kShowDeviceName), true);
    }
    delegate.readSettings();
    EXPECT_FALSE(delegate.showDate());
    EXPECT_TRUE(delegate.showDeviceName());
    ConsoleSettings::userSettings().clear();
}

TEST(ConsoleListsTest, LaunchListsHoldTheNamesInOrder) {
    AppDelegate delegate;
    delegate.fillLists();
    EXPECT_EQ(delegate.blockProcesses().size(), 52);
    EXPECT_EQ(delegate.blockProcesses().front(), u"kernel");
    EXPECT_EQ(delegate.blockProcesses().back(), u"UserEventAgent");
    EXPECT_FALSE(delegate.blockProcesses().contains(u"syslog_relay"));
    EXPECT_EQ(delegate.lightProcesses(),
              (QStringList{QStringLiteral("amfid"), QStringLiteral("itunesstored"),
                           QStringLiteral("installd"), QStringLiteral("profiled")}));
}

}  // namespace
