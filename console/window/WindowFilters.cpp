#include "WindowFilters.h"

#include "AppDelegate.h"
#include "FilterBar.h"
#include "MainWindow.h"
#include "PreferencesDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QToolBar>

WindowFilters::WindowFilters(MainWindow& window, AppDelegate& delegate)
    : QObject(&window), window_(window), delegate_(delegate) {
    bar_ = new FilterBar(&window);
    auto* tools = new QToolBar(tr("Filter"), &window);
    tools->setObjectName(QStringLiteral("filterToolBar"));
    tools->setMovable(false);
    tools->addWidget(bar_);
    window.addToolBarBreak();
    window.addToolBar(tools);
    tools->show();  // the window may be showing already

    ConsoleSession& session = delegate.session();
    session.setKeepsLines(true);
    hidden_ = session.filter().hidden();
    bar_->deviceNames()->setChecked(delegate.showDeviceName());
    connect(bar_, &FilterBar::filterChanged, this, [this, &session](const LogFilter& filter) {
        session.setFilter(filter);
        refeed();
    });
    connect(bar_, &FilterBar::deviceNamesToggled, this, [this](bool shown) {
        delegate_.setShowDeviceName(shown);
        refeed();
    });
    connect(&session, &ConsoleSession::devicesChanged, this,
            [this, &session] { bar_->setDevices(session.devices()); });
    connect(bar_, &FilterBar::preferencesRequested, this, &WindowFilters::editLists);
    connect(&session, &ConsoleSession::hiddenChanged, this, [this](qsizetype hidden) {
        hidden_ = hidden;
        showStatus();
    });
    connect(window.statusField(), &StatusField::stringValueChanged, this, &WindowFilters::showStatus);
}

WindowFilters::~WindowFilters() = default;

void WindowFilters::refeed() { delegate_.session().refeed(delegate_.sink()); }

void WindowFilters::showStatus() {
    QString text = window_.statusField()->stringValue();
    if (hidden_ > 0) text += tr(" · %1 hidden").arg(QLocale().toString(qlonglong(hidden_)));
    window_.statusLabel()->setText(text);
}

void WindowFilters::editLists() {
    auto* dialog = new PreferencesDialog(&window_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        delegate_.setLightProcesses(dialog->lightProcesses());
        delegate_.setBlockProcesses(dialog->blockProcesses());
        bar_->apply();  // presents the log again with the new lists
    });
    dialog->open();
}
