#include "LogStyle.h"
#include "LogTextStore.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

StyledSegment seg(const char* text, std::optional<StyleColor> bg = std::nullopt) {
    return {QString::fromUtf8(text), bg, std::nullopt, std::nullopt};
}

TEST(TextStore, LengthIsInUtf16CodeUnits) {
    LogTextStore store;
    store.append(seg("a😀你"));
    EXPECT_EQ(store.length(), 4);
}

TEST(TextStore, AppendKeepsOneRunPerStyleChangeAndSignals) {
    LogTextStore store;
    QSignalSpy appended(&store, &LogTextStore::textAppended);
    store.append(seg("ab", LogStyle::redColor()));
    store.append(seg("cd", LogStyle::redColor()));
    store.append(seg("ef"));
    store.append(seg(""));
    ASSERT_EQ(store.runs().size(), 2u);
    EXPECT_EQ(store.runs()[1].start, 4);
    EXPECT_EQ(store.runIndexAt(3), 0u);
    EXPECT_EQ(store.runIndexAt(4), 1u);
    ASSERT_EQ(appended.size(), 3);
    EXPECT_EQ(appended[2][0].toLongLong(), 4);
    EXPECT_EQ(appended[2][1].toLongLong(), 2);
}

TEST(TextStore, DeleteKeepsTheStyleOfWhatStays) {
    const struct {
        qsizetype start, length;
        const char* text;
        std::vector<qsizetype> runStarts;
    } cases[] = {
        {0, 5, "f", {0}},          // all but the last character: the last run's style
        {1, 2, "adef", {0, 1, 2}}, // across a run boundary
        {2, 2, "abef", {0}},       // a whole run: its neighbours join
        {4, 10, "abcd", {0, 2}},   // clipped at the end
        {0, 0, "abcdef", {0, 2, 4}},
    };
    for (const auto& c : cases) {
        LogTextStore store;
        store.append(seg("ab", LogStyle::redColor()));
        store.append(seg("cd", LogStyle::blueColor()));
        store.append(seg("ef", LogStyle::redColor()));
        store.deleteCharacters(c.start, c.length);
        EXPECT_EQ(store.text().toString(), QString::fromUtf8(c.text)) << c.start << "+" << c.length;
        std::vector<qsizetype> starts;
        for (const auto& run : store.runs()) starts.push_back(run.start);
        EXPECT_EQ(starts, c.runStarts) << c.start << "+" << c.length;
    }
}

TEST(TextStore, LastCharacterKeepsTheLastRunsStyle) {
    LogTextStore store;
    store.append(seg("ab", LogStyle::redColor()));
    store.append(seg("c\n", LogStyle::blueColor()));
    store.deleteCharacters(0, store.length() - 1);
    ASSERT_EQ(store.runs().size(), 1u);
    EXPECT_EQ(store.style(store.runs()[0].style).background, LogStyle::blueColor());
}

TEST(TextStore, LayoutManagersRegisterOnce) {
    LogTextStore store;
    QObject layout;
    EXPECT_TRUE(store.layoutManagers().isEmpty());
    store.addLayoutManager(&layout);
    store.addLayoutManager(&layout);
    EXPECT_EQ(store.layoutManagers().size(), 1);
    store.removeLayoutManager(&layout);
    EXPECT_TRUE(store.layoutManagers().isEmpty());
}

}  // namespace
