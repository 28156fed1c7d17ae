#include "QAVSystemInfo.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

namespace {

// With a GUI application the primary screen's pixels count (the offscreen platform's
// screen here), and the record carries them.
TEST(ScreenResolutionTest, PrimaryScreenInPixels) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QSize pixels = screen->size() * screen->devicePixelRatio();
    const QString expected = QString("%1 x %2").arg(pixels.width()).arg(pixels.height());
    EXPECT_EQ(QAVSystemInfo::screenResolution(), expected);
    EXPECT_NE(expected, "0 x 0");
    EXPECT_EQ(QAVSystemInfo::systemInfo().value("resolution"), expected);
}

}  // namespace
