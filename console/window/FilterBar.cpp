/*
 * Combines the search text and the selectors into one LogFilter. Edits reach apply() after a
 * typing pause, while Enter and the selectors call it directly; apply() has build() put the filter
 * together, then either shows the error or emits filterChanged. setDevices() refills the device
 * list without announcing anything, unless the chosen device is no longer in it.
 */
#include "FilterBar.h"

#include "LogFilterQuery.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

FilterBar::FilterBar(QWidget* parent) : QWidget(parent) {
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("filterSearch"));
    search_->setClearButtonEnabled(true);
    search_->setMinimumWidth(search_->fontMetrics().averageCharWidth() * 48);
    search_->setPlaceholderText(tr("Filter: text  process:MyApp  -process:lockdownd  level:warning  device:…"));
    level_ = new QComboBox(this);
    level_->setObjectName(QStringLiteral("filterLevel"));
    // Each entry carries its level as a number, which build() reads back through currentData().
    level_->addItem(tr("All levels"), int(LogLevelOther));
    level_->addItem(tr("Notice and above"), int(LogLevelNotice));
    level_->addItem(tr("Warning and above"), int(LogLevelWarning));
    level_->addItem(tr("Error"), int(LogLevelError));
    device_ = new QComboBox(this);
    device_->setObjectName(QStringLiteral("filterDevice"));
    // Narrow in the bar; the open list shows the whole name, model, version and udid.
    device_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    device_->setMinimumContentsLength(18);
    deviceNames_ = new QCheckBox(tr("Device names"), this);
    deviceNames_->setObjectName(QStringLiteral("filterDeviceNames"));
    deviceNames_->setToolTip(tr("Start each line with its device's name"));
    // Fills in "All devices" and hides both device widgets. It uses device_ and deviceNames_, so
    // both must exist by now.
    setDevices({});
    showBlocked_ = new QCheckBox(tr("Show blocked processes"), this);
    showBlocked_->setObjectName(QStringLiteral("filterShowBlocked"));
    preferences_ = new QToolButton(this);
    preferences_->setObjectName(QStringLiteral("filterPreferences"));
    preferences_->setText(tr("Lists…"));
    preferences_->setToolTip(tr("Edit the block list and the highlight list"));
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("filterError"));
    error_->setStyleSheet(QStringLiteral("color: #c00000"));
    error_->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(search_, 3);
    layout->addWidget(error_);
    layout->addWidget(level_);
    layout->addWidget(device_);
    layout->addWidget(deviceNames_);
    layout->addWidget(showBlocked_);
    layout->addWidget(preferences_);

    typing_.setSingleShot(true);
    typing_.setInterval(kTypingPauseMs);
    connect(&typing_, &QTimer::timeout, this, &FilterBar::apply);
    // Each change starts the timer afresh: three keys 100 ms apart give one apply(), 200 ms after
    // the last.
    connect(search_, &QLineEdit::textChanged, &typing_, qOverload<>(&QTimer::start));
    connect(search_, &QLineEdit::returnPressed, this, &FilterBar::apply);
    // Connected only after the selectors are filled, since the first addItem() changes the current
    // index and would call apply() on a half-built bar.
    connect(level_, &QComboBox::currentIndexChanged, this, &FilterBar::apply);
    connect(device_, &QComboBox::currentIndexChanged, this, &FilterBar::apply);
    connect(showBlocked_, &QCheckBox::toggled, this, &FilterBar::apply);
    connect(preferences_, &QToolButton::clicked, this, &FilterBar::preferencesRequested);
    connect(deviceNames_, &QCheckBox::toggled, this, &FilterBar::deviceNamesToggled);
}

void FilterBar::setDevices(const QList<StreamDevice>& devices) {
    const QString current = device_->currentData().toString();
    // Clearing and refilling moves the current index, and without the blocker each move would
    // apply a filter the user did not choose.
    const QSignalBlocker quiet(device_);
    device_->clear();
    device_->addItem(tr("All devices"), QString());
    for (const StreamDevice& d : devices) {
        QStringList parts{d.name};
        if (!d.model.isEmpty()) parts << d.model;
        if (!d.version.isEmpty()) parts << QStringLiteral("iOS ") + d.version;
        parts << d.udid;
        device_->addItem(parts.join(QStringLiteral(" · ")), d.udid);
    }
    const int keep = device_->findData(current);
    device_->setCurrentIndex(keep < 0 ? 0 : keep);
    // With a single device the selector still shows while that device is chosen, so the user can
    // go back to all devices.
    device_->setVisible(devices.size() > 1 || keep > 0);
    deviceNames_->setVisible(devices.size() > 1 || deviceNames_->isChecked());
    // The blocked signals hid the fall back to "All devices", so the changed filter is announced
    // here.
    if (keep < 0 && !current.isEmpty()) apply();  // the chosen device went away
}

bool FilterBar::build(LogFilter& filter, QString& error) const {
    error = LogFilterQuery::parse(search_->text(), filter);
    if (!error.isEmpty()) return false;
    // The larger number wins, so a level in the query and one in the selector can only tighten
    // each other. This relies on levels being numbered in order of severity.
    filter.minimumLevel = std::max(filter.minimumLevel, level_->currentData().toInt());
    const QString udid = device_->currentData().toString();
    // "All devices" carries an empty udid and adds nothing to the list.
    if (!udid.isEmpty()) filter.devices.append(udid);
    filter.quiet = !showBlocked_->isChecked();
    return true;
}

LogFilter FilterBar::filter() const {
    LogFilter f;
    QString error;
    build(f, error);
    return f;
}

QString FilterBar::error() const { return error_->isVisible() ? error_->text() : QString(); }

void FilterBar::apply() {
    // Enter or a selector may get here while a typing pause is running; stopping it saves applying
    // the same filter twice.
    typing_.stop();
    LogFilter f;
    QString error;
    const bool ok = build(f, error);
    error_->setText(error);
    error_->setVisible(!ok);
    if (ok) Q_EMIT filterChanged(f);
}
