#pragma once

#include "LogFind.h"
#include "LogTextStore.h"
#include "StatusField.h"

#include <QMainWindow>

class AppDelegate;
class FindBar;
class LogView;
class QLabel;

// The console's one window: the log view filling it, the find bar and the status line
// under it, a toolbar and menus. Only the log view is white; the rest follows the
// desktop's palette. The window remembers its size and position. It owns the widgets
// and the models they draw; the delegate drives them, connected to them and woken by the
// constructor. Main thread only.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr char kGeometryKey[] = "windowGeometry";

    explicit MainWindow(AppDelegate* delegate, QWidget* parent = nullptr);
    ~MainWindow() override;

    LogView* logView() const { return logView_; }
    StatusField* statusField() { return &status_; }
    QLabel* statusLabel() const { return statusLabel_; }
    // "N new lines below" while the view is held above the end.
    QLabel* linesBelowLabel() const { return linesBelowLabel_; }
    FindBar* findBar() const { return findBar_; }
    LogFind* find() { return &find_; }
    void saveWindowGeometry() const;

Q_SIGNALS:
    // File > Open chose a capture to show.
    void openCaptureRequested(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildActions(AppDelegate* delegate);
    void buildViewMenu(AppDelegate* delegate);
    void restoreWindowGeometry();
    void showLinesBelow(qsizetype count);

    LogTextStore store_;
    StatusField status_;
    LogFind find_;
    LogView* logView_;
    QLabel* statusLabel_;
    QLabel* linesBelowLabel_;
    FindBar* findBar_;
};
