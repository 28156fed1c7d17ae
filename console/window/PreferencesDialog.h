#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

// Edits the block list and the highlight list, one name a line. OK writes them to the
// user's settings; "Restore Defaults" puts the built-in lists back in the fields.
// Main thread.
class PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    explicit PreferencesDialog(QWidget* parent = nullptr);

    QStringList blockProcesses() const;
    QStringList lightProcesses() const;
    QPlainTextEdit* blockField() const { return block_; }
    QPlainTextEdit* lightField() const { return light_; }

    // Saves the fields and closes.
    void accept() override;

private:
    void show(const QStringList& block, const QStringList& light);

    QPlainTextEdit* block_;
    QPlainTextEdit* light_;
};
