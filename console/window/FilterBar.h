#pragma once

#include "LogFilter.h"

#include <QTimer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

// The window's filter bar: a search field that takes LogFilterQuery's tokens, a level
// selector, a device selector and "Show blocked processes". Says what is wrong with a
// query beside the field and keeps the last good filter until it is mended. Main thread.
class FilterBar : public QWidget {
    Q_OBJECT
public:
    // Typing waits this long for the next key before the filter is applied.
    static constexpr int kTypingPauseMs = 200;

    explicit FilterBar(QWidget* parent = nullptr);

    // The filter the bar shows; the block list is the session's.
    LogFilter filter() const;
    // The devices the selector offers, besides all of them. With more than one, the
    // selector and "Device names" show.
    void setDevices(const QList<StreamDevice>& devices);

    QLineEdit* searchField() const { return search_; }
    QComboBox* levelSelector() const { return level_; }
    QComboBox* deviceSelector() const { return device_; }
    QCheckBox* showBlocked() const { return showBlocked_; }
    QCheckBox* deviceNames() const { return deviceNames_; }
    QToolButton* preferencesButton() const { return preferences_; }
    // What is wrong with the query, or empty.
    QString error() const;

Q_SIGNALS:
    void filterChanged(const LogFilter& filter);
    void preferencesRequested();
    // "Device names" was switched: each line starts with its device's name, or not.
    void deviceNamesToggled(bool shown);

public Q_SLOTS:
    // Says what is wrong with the query, or announces the filter.
    void apply();

private:
    bool build(LogFilter& filter, QString& error) const;

    QLineEdit* search_;
    QComboBox* level_;
    QComboBox* device_;
    QCheckBox* showBlocked_;
    QCheckBox* deviceNames_;
    QToolButton* preferences_;
    QLabel* error_;
    QTimer typing_;
};
