#pragma once

#include <QString>

// The shared real-world fixtures live outside the project; a user's clone has none.
// Tests that read them call PELKO_REQUIRE_FIXTURES first, which skips with the reason.
namespace testsupport {

// Absolute path of the fixtures folder, or an empty string when it is absent.
QString fixturesDir();

// Path of one fixture file below the fixtures folder.
QString fixturePath(const QString& relative);

}  // namespace testsupport

#define PELKO_REQUIRE_FIXTURES()                                                     \
    do {                                                                             \
        if (::testsupport::fixturesDir().isEmpty())                                  \
            GTEST_SKIP() << "shared fixtures folder not found (" PELKO_FIXTURES_DIR \
                            "); these tests need the real-world data set";           \
    } while (0)
