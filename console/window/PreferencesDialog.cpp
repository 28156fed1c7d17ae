/*
 * Edits two lists of process names as plain text, one name per line. The editors are filled from
 * the user settings when the dialog is built, and their text is parsed back into lists when it is
 * accepted. Until then changes stay in the editors, so cancelling leaves the settings as they
 * were.
 */
#include "PreferencesDialog.h"

#include "ConsoleLists.h"
#include "ConsoleSettings.h"
#include "ProcessListSettings.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Trims each line and drops blank ones, so " a ", an empty line and "b" give "a" and "b". Order
// and duplicates are kept, and an empty editor gives an empty list.
QStringList linesOf(const QPlainTextEdit* edit) {
    QStringList names;
    for (const QString& line : edit->toPlainText().split(u'\n')) {
        const QString name = line.trimmed();
        if (!name.isEmpty()) names.append(name);
    }
    return names;
}

}  // namespace

PreferencesDialog::PreferencesDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Process Lists"));
    block_ = new QPlainTextEdit(this);
    block_->setObjectName(QStringLiteral("blockProcesses"));
    light_ = new QPlainTextEdit(this);
    light_->setObjectName(QStringLiteral("lightProcesses"));
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
    auto* form = new QFormLayout(this);
    form->addRow(tr("Hidden processes (whole names):"), block_);
    form->addRow(tr("Highlighted processes (parts of names):"), light_);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &PreferencesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PreferencesDialog::reject);
    // Restoring defaults only refills the editors; nothing is stored until OK, and Cancel still
    // discards it.
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            [this] { show(ConsoleLists::blockedProcesses(), ConsoleLists::highlightProcesses()); });

    QSettings settings = ConsoleSettings::userSettings();
    show(ProcessListSettings::blockProcesses(settings), ProcessListSettings::lightProcesses(settings));
}

// Replaces the whole text of both editors, so unsaved edits are lost. Joining with line feeds is
// the reverse of the split in linesOf.
void PreferencesDialog::show(const QStringList& block, const QStringList& light) {
    block_->setPlainText(block.join(u'\n'));
    light_->setPlainText(light.join(u'\n'));
}

QStringList PreferencesDialog::blockProcesses() const { return linesOf(block_); }
QStringList PreferencesDialog::lightProcesses() const { return linesOf(light_); }

// Stores both lists before the base class closes the dialog, so a caller that sees it accepted can
// already read the new values from the settings.
void PreferencesDialog::accept() {
    QSettings settings = ConsoleSettings::userSettings();
    ProcessListSettings::setBlockProcesses(settings, blockProcesses());
    ProcessListSettings::setLightProcesses(settings, lightProcesses());
    QDialog::accept();
}
