#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>

class QLabel;

// Help > About Pelko: the name, version and licence, and a link to the product's page
// that opens through `openUrl`. Main thread only.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    AboutDialog(const QUrl& productPage, std::function<void()> openPage, QWidget* parent = nullptr);

    static QString version();
    static QString licence();
    QLabel* textLabel() const { return text_; }

private:
    QLabel* text_;
};
