#pragma once

#include "LogTextStore.h"
#include "StatusField.h"

#include <QMainWindow>

class AppDelegate;
class LogView;
class QLabel;
class QLineEdit;
class QToolBar;

// The console's one window: the log view filling it, the status line under it, a
// toolbar and menus with Clear, Copy, Select All, Find, Open and About. It owns the
// widgets and the models they draw; the delegate drives them. Main thread only.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(AppDelegate* delegate, QWidget* parent = nullptr);
    ~MainWindow() override;

    LogView* logView() const { return logView_; }
    StatusField* statusField() { return &status_; }
    QLabel* statusLabel() const { return statusLabel_; }

Q_SIGNALS:
    // File > Open chose a capture to show.
    void openCaptureRequested(const QString& path);

private:
    void buildActions(AppDelegate* delegate);
    void showFindBar();
    void findNext();

    LogTextStore store_;
    StatusField status_;
    LogView* logView_;
    QLabel* statusLabel_;
    QToolBar* findBar_;
    QLineEdit* findEdit_;
};
