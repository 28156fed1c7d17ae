#include "AboutDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

AboutDialog::AboutDialog(const QUrl& productPage, std::function<void()> openPage, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(tr("About Pelko"));
    auto* layout = new QVBoxLayout(this);
    text_ = new QLabel(this);
    text_->setTextFormat(Qt::RichText);
    text_->setText(tr("<h3>Pelko %1</h3><p>The live log of iOS devices, on the desktop.</p>"
                      "<p>Licence: %2</p><p><a href=\"%3\">%4</a></p>")
                       .arg(version().toHtmlEscaped(), licence().toHtmlEscaped(),
                            productPage.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                            productPage.toString(QUrl::RemoveQuery).toHtmlEscaped()));
    // The link goes through the console's own opener, as the toolbar's About does.
    connect(text_, &QLabel::linkActivated, this, [openPage = std::move(openPage)] { openPage(); });
    layout->addWidget(text_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString AboutDialog::version() { return QStringLiteral(PELKO_VERSION); }
QString AboutDialog::licence() { return QStringLiteral(PELKO_LICENSE); }
