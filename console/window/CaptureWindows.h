#pragma once

#include <QString>

class AppDelegate;
class MainWindow;

// Capture files in windows of their own: each window has its own delegate and session,
// is titled with the file's name and shows its progress and errors in its own status
// line; the live log is left as it is. Main thread only.
namespace CaptureWindows {

// Opens `path` ("-": standard input) in a new window, which goes when it is closed or
// the application quits.
MainWindow* open(const QString& path, qsizetype chunk);
// Shows `path` in `window`, presented by `delegate`, whose session does not capture.
void replayInto(MainWindow& window, AppDelegate& delegate, const QString& path, qsizetype chunk);
// The window title for a capture file.
QString titleOf(const QString& path);

}  // namespace CaptureWindows
