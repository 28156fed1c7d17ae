/*
 * Builds the main window around one text store, which the log view draws and the find model
 * searches, and wires menus, toolbar and context menu to shared actions. User commands go out
 * through those actions to the delegate, the view or the find bar, while status text and the count
 * of unseen lines come back through signals to labels. Construction order matters: the widgets
 * exist before the actions that refer to them, and the delegate is woken last, once everything it
 * drives is connected. Window geometry is read from the user settings at the start and written
 * back on close and on quit.
 */
#include "MainWindow.h"

#include "AboutDialog.h"
#include "AppDelegate.h"
#include "ConsoleSettings.h"
#include "FindBar.h"
#include "LogView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

namespace {

// Used only when no saved geometry can be restored.
constexpr QSize kDefaultSize(1100, 700);
// Of the available screen, at most: the frame and the panels need the rest.
constexpr double kScreenShare = 0.9;

// Makes a new action for each call, because a widget holds a given action once in its list;
// reusing one separator would move it rather than add a second.
QAction* separator(QObject* parent) {
    auto* action = new QAction(parent);
    action->setSeparator(true);
    return action;
}

}  // namespace

// The find model takes the store's address, which is why the store is declared before it in the
// class.
MainWindow::MainWindow(AppDelegate* delegate, QWidget* parent)
    : QMainWindow(parent), find_(&store_) {
    setWindowTitle(QStringLiteral("Pelko"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("pelko")));

    logView_ = new LogView(&store_, this);
    setCentralWidget(logView_);
    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(QStringLiteral("statusLabel"));
    statusLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    linesBelowLabel_ = new QLabel(this);
    linesBelowLabel_->setObjectName(QStringLiteral("linesBelowLabel"));
    // The stretch of 1 gives the status text the spare width, while the permanent widget keeps the
    // line count at the right end.
    statusBar()->addWidget(statusLabel_, 1);
    statusBar()->addPermanentWidget(linesBelowLabel_);
    statusBar()->setSizeGripEnabled(false);
    // Connected before the delegate wakes, so a status it sets while waking already reaches the
    // label.
    connect(&status_, &StatusField::stringValueChanged, statusLabel_, &QLabel::setText);
    connect(logView_, &LogView::linesBelowChanged, this, &MainWindow::showLinesBelow);

    findBar_ = new FindBar(logView_, &find_, this);
    addToolBar(Qt::BottomToolBarArea, findBar_);
    // Stays hidden until the Find action opens it.
    findBar_->hide();

    // Needs the log view and the find bar, since the actions connect straight to both.
    buildActions(delegate);
    restoreWindowGeometry();
    // As a window design does: the delegate's views are this window's, then it wakes.
    delegate->setWindow(this);
    delegate->setLogView(logView_);
    delegate->setStatView(&status_);
    delegate->awakeFromNib();
    // Saves here as well as in closeEvent, so the geometry is kept when the application quits
    // without this window being closed first.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::saveWindowGeometry);
}

// The view goes first: it unregisters from the store, which is a member and would be gone
// by the time QWidget deletes the children.
MainWindow::~MainWindow() { delete logView_; }

// Creates each action once and then places the same object in the menus, the toolbar and the
// context menu, so text, shortcut and checked state agree wherever it appears. The window is the
// actions' parent and deletes them.
void MainWindow::buildActions(AppDelegate* delegate) {
    QStyle* s = style();
    auto* open = new QAction(s->standardIcon(QStyle::SP_DialogOpenButton), tr("&Open Capture…"), this);
    open->setObjectName(QStringLiteral("openAction"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, tr("Open Capture"));
        // The dialog returns an empty path when it is cancelled, and then nothing is requested.
        if (!path.isEmpty()) Q_EMIT openCaptureRequested(path);
    });
    auto* save = new QAction(s->standardIcon(QStyle::SP_DialogSaveButton), tr("&Save Log As…"), this);
    save->setObjectName(QStringLiteral("saveLogAction"));
    save->setShortcut(QKeySequence::SaveAs);
    connect(save, &QAction::triggered, this, [this, delegate] {
        const QString path = QFileDialog::getSaveFileName(this, tr("Save Log As"), QString(),
                                                          tr("Log (*.log *.txt);;All files (*)"));
        if (!path.isEmpty()) delegate->saveLog(path);
    });
    auto* record = new QAction(tr("&Record Capture…"), this);
    record->setObjectName(QStringLiteral("recordCaptureAction"));
    record->setCheckable(true);
    record->setToolTip(tr("Keep each device's relay stream in a folder, for File > Open"));
    // Runs on every change of the check mark: checking asks for a folder and starts recording,
    // unchecking stops it. If the folder dialog is cancelled or the start fails, the mark is taken
    // back.
    connect(record, &QAction::toggled, this, [this, delegate, record](bool on) {
        if (!on) return delegate->stopRecording();
        const QString folder = QFileDialog::getExistingDirectory(this, tr("Record Capture Into"));
        if (folder.isEmpty() || !delegate->startRecording(folder)) {
            // Without the blocker, clearing the mark would emit toggled again and call
            // stopRecording for a recording that never started.
            const QSignalBlocker quiet(record);
            record->setChecked(false);
        }
    });
    auto* quit = new QAction(tr("&Quit"), this);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, qApp, &QApplication::quit);

    auto* clear = new QAction(s->standardIcon(QStyle::SP_DialogResetButton), tr("C&lear"), this);
    clear->setObjectName(QStringLiteral("clearAction"));
    clear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    connect(clear, &QAction::triggered, delegate, [delegate, clear] { delegate->cleanLog(clear); });
    auto* copy = new QAction(tr("&Copy"), this);
    copy->setObjectName(QStringLiteral("copyAction"));
    copy->setShortcut(QKeySequence::Copy);
    connect(copy, &QAction::triggered, logView_, &LogView::copy);
    auto* selectAll = new QAction(tr("Select &All"), this);
    selectAll->setObjectName(QStringLiteral("selectAllAction"));
    selectAll->setShortcut(QKeySequence::SelectAll);
    connect(selectAll, &QAction::triggered, logView_, &LogView::selectAll);
    auto* find = new QAction(tr("&Find…"), this);
    find->setObjectName(QStringLiteral("findAction"));
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, findBar_, &FindBar::open);
    auto* findNext = new QAction(tr("Find &Next"), this);
    // The plural setter takes all of the platform's key bindings for the command, where
    // setShortcut would take just the first.
    findNext->setShortcuts(QKeySequence::FindNext);
    connect(findNext, &QAction::triggered, findBar_, &FindBar::findNext);
    auto* findPrevious = new QAction(tr("Find &Previous"), this);
    findPrevious->setShortcuts(QKeySequence::FindPrevious);
    connect(findPrevious, &QAction::triggered, findBar_, &FindBar::findPrevious);

    auto* follow = new QAction(s->standardIcon(QStyle::SP_ArrowDown), tr("&Follow"), this);
    follow->setObjectName(QStringLiteral("followAction"));
    follow->setCheckable(true);
    // Set before the connections below, so taking on the view's initial state does not call back
    // into it.
    follow->setChecked(logView_->isFollowing());
    follow->setToolTip(tr("Keep the newest lines in view"));
    // The action and the view keep each other in step: a click sets the view, and scrolling away
    // from the end clears the check mark. This does not loop, because an action emits toggled only
    // when its state really changes.
    connect(follow, &QAction::toggled, logView_, &LogView::setFollowing);
    connect(logView_, &LogView::followingChanged, follow, &QAction::setChecked);

    auto* about = new QAction(s->standardIcon(QStyle::SP_MessageBoxInformation), tr("&About"), this);
    about->setObjectName(QStringLiteral("aboutAction"));
    connect(about, &QAction::triggered, delegate, [delegate, about] { delegate->openAbout(about); });
    auto* aboutDialog = new QAction(tr("&About Pelko"), this);
    aboutDialog->setObjectName(QStringLiteral("aboutDialogAction"));
    connect(aboutDialog, &QAction::triggered, this, [this, delegate] {
        // The dialog can live on the stack because exec returns only after it is closed.
        AboutDialog dialog(AppDelegate::aboutUrl(), [delegate] { delegate->openAbout(); }, this);
        dialog.exec();
    });

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(open);
    file->addActions({save, record});
    file->addSeparator();
    file->addAction(quit);
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->addActions({copy, selectAll});
    edit->addSeparator();
    edit->addActions({find, findNext, findPrevious});
    edit->addSeparator();
    edit->addAction(clear);
    buildViewMenu(delegate);
    // Finds the menu by the object name that buildViewMenu gives it, so that call must come first
    // and the two names must match; otherwise the lookup returns null and is dereferenced.
    menuBar()->findChild<QMenu*>(QStringLiteral("viewMenu"))->addAction(follow);
    menuBar()->addMenu(tr("&Help"))->addAction(aboutDialog);

    QToolBar* tools = addToolBar(tr("Log"));
    tools->setObjectName(QStringLiteral("logToolBar"));
    tools->setMovable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tools->addActions({clear, follow, about});

    // The view's contextMenuEvent shows exactly this list, in this order.
    logView_->addActions({copy, selectAll, separator(this), find, separator(this), clear});
}

// Show Date and Show Device Name change the lines presented from now on, and are kept
// as the settings read at launch.
void MainWindow::buildViewMenu(AppDelegate* delegate) {
    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->setObjectName(QStringLiteral("viewMenu"));
    auto* showDate = view->addAction(tr("Show &Date"));
    showDate->setObjectName(QStringLiteral("showDateAction"));
    auto* showDevice = view->addAction(tr("Show Device &Name"));
    showDevice->setObjectName(QStringLiteral("showDeviceNameAction"));
    for (QAction* a : {showDate, showDevice}) a->setCheckable(true);
    // The check marks are read from the delegate each time the menu opens, so they are right even
    // if the options were changed elsewhere.
    connect(view, &QMenu::aboutToShow, this, [=] {
        showDate->setChecked(delegate->showDate());
        showDevice->setChecked(delegate->showDeviceName());
    });
    // Listens to triggered, not toggled: setChecked on opening the menu emits toggled only, so
    // refreshing the marks does not write the settings.
    connect(showDate, &QAction::triggered, delegate, [delegate](bool on) {
        delegate->setShowDate(on);
        // The stored key has the opposite sense, hide rather than show, so checking Show Date
        // stores false.
        ConsoleSettings::userSettings().setValue(QLatin1String(ConsoleSettings::kHideDate), !on);
    });
    connect(showDevice, &QAction::triggered, delegate, [delegate](bool on) {
        delegate->setShowDeviceName(on);
        ConsoleSettings::userSettings().setValue(QLatin1String(ConsoleSettings::kShowDeviceName), on);
    });
    view->addSeparator();
}

void MainWindow::showLinesBelow(qsizetype count) {
    // Zero clears the label, so nothing is shown while no lines wait below.
    if (count <= 0) return linesBelowLabel_->clear();
    linesBelowLabel_->setText(count == 1 ? tr("1 new line below") : tr("%1 new lines below").arg(count));
}

void MainWindow::restoreWindowGeometry() {
    const QByteArray saved = ConsoleSettings::userSettings().value(QLatin1String(kGeometryKey)).toByteArray();
    // Falls through to a default size when nothing was saved or Qt rejects the saved bytes.
    if (!saved.isEmpty() && restoreGeometry(saved)) return;
    const QSize available = screen()->availableGeometry().size();
    // Width and height are limited separately. With 1280 x 720 available, the share is 1152 x 648,
    // so the window opens at 1100 x 648.
    resize(kDefaultSize.boundedTo(available * kScreenShare));
}

void MainWindow::saveWindowGeometry() const {
    ConsoleSettings::userSettings().setValue(QLatin1String(kGeometryKey), saveGeometry());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Saved before the base class handles the event, while the window is still open.
    saveWindowGeometry();
    QMainWindow::closeEvent(event);
}
