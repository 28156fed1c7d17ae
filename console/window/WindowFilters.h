#pragma once

#include <QObject>

class AppDelegate;
class FilterBar;
class MainWindow;

// The window's filters, put into the window once it is launched: the filter bar above
// the log, the session keeping every line so a new filter re-feeds the view, the
// hidden count on the status line, and the process lists dialog. Main thread.
class WindowFilters : public QObject {
    Q_OBJECT
public:
    WindowFilters(MainWindow& window, AppDelegate& delegate);
    ~WindowFilters() override;

    FilterBar* bar() const { return bar_; }
    // Opens the process lists dialog; OK applies the lists at once.
    void editLists();

private:
    void showStatus();
    void refeed();

    MainWindow& window_;
    AppDelegate& delegate_;
    FilterBar* bar_;
    qsizetype hidden_ = 0;
};
