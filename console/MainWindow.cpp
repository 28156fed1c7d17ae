#include "MainWindow.h"

#include "AppDelegate.h"
#include "LogView.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr QSize kDefaultSize(1100, 700);

}  // namespace

MainWindow::MainWindow(AppDelegate* delegate, QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Pelko"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("pelko")));
    resize(kDefaultSize);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    logView_ = new LogView(&store_, central);
    statusLabel_ = new QLabel(central);
    statusLabel_->setContentsMargins(8, 4, 8, 4);
    statusLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(logView_, 1);
    layout->addWidget(statusLabel_);
    setCentralWidget(central);
    connect(&status_, &StatusField::stringValueChanged, statusLabel_, &QLabel::setText);

    findBar_ = new QToolBar(tr("Find"), this);
    findEdit_ = new QLineEdit(findBar_);
    findEdit_->setPlaceholderText(tr("Find in log"));
    findEdit_->setClearButtonEnabled(true);
    findBar_->addWidget(findEdit_);
    findBar_->addAction(tr("Next"), this, &MainWindow::findNext);
    findBar_->addAction(tr("Close"), findBar_, &QWidget::hide);
    connect(findEdit_, &QLineEdit::returnPressed, this, &MainWindow::findNext);
    addToolBar(Qt::BottomToolBarArea, findBar_);
    findBar_->hide();

    buildActions(delegate);
}

// The view goes first: it unregisters from the store, which is a member and would be gone
// by the time QWidget deletes the children.
MainWindow::~MainWindow() { delete logView_; }

void MainWindow::buildActions(AppDelegate* delegate) {
    QStyle* s = style();
    auto* open = new QAction(s->standardIcon(QStyle::SP_DialogOpenButton), tr("&Open Capture…"), this);
    open->setObjectName(QStringLiteral("openAction"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, tr("Open Capture"));
        if (!path.isEmpty()) Q_EMIT openCaptureRequested(path);
    });
    auto* quit = new QAction(tr("&Quit"), this);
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
    connect(find, &QAction::triggered, this, &MainWindow::showFindBar);
    auto* findAgain = new QAction(tr("Find &Next"), this);
    findAgain->setShortcut(QKeySequence::FindNext);
    connect(findAgain, &QAction::triggered, this, &MainWindow::findNext);

    auto* about = new QAction(s->standardIcon(QStyle::SP_MessageBoxInformation), tr("&About Pelko"), this);
    about->setObjectName(QStringLiteral("aboutAction"));
    connect(about, &QAction::triggered, delegate, [delegate, about] { delegate->openAbout(about); });

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(open);
    file->addSeparator();
    file->addAction(quit);
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->addActions({copy, selectAll});
    edit->addSeparator();
    edit->addActions({find, findAgain});
    edit->addSeparator();
    edit->addAction(clear);
    menuBar()->addMenu(tr("&Help"))->addAction(about);

    QToolBar* tools = addToolBar(tr("Log"));
    tools->setObjectName(QStringLiteral("logToolBar"));
    tools->setMovable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tools->addActions({clear, about});
}

void MainWindow::showFindBar() {
    findBar_->show();
    findEdit_->setFocus();
    findEdit_->selectAll();
}

void MainWindow::findNext() {
    if (findEdit_->text().isEmpty()) return showFindBar();
    const bool found = logView_->findNext(findEdit_->text());
    findEdit_->setStyleSheet(found ? QString() : QStringLiteral("background: #fdd"));
}
