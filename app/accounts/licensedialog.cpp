#include "licensedialog.h"

#include <QApplication>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <dialogs/dialogsession.h>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>

namespace {
QPointer<LicenseDialog> &current()
{
    static QPointer<LicenseDialog> dialog;
    return dialog;
}
} // namespace

LicenseDialog::LicenseDialog(const QString &text, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("licenseDialog"));
    setWindowTitle(QStringLiteral("License Agreement"));
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, BrandColours::lavender());
    setPalette(page);
    setMinimumWidth(480);

    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("License Agreement"), this);
    title->setObjectName(QStringLiteral("licenseTitle"));
    title->setFont(AppFonts::font(AppFonts::regularFamily(), 18, QFont::Bold));
    title->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(BrandColours::purple().name()));
    layout->addWidget(title);

    m_text = new QTextBrowser(this);
    m_text->setObjectName(QStringLiteral("licenseText"));
    m_text->setPlainText(text);
    m_text->setFixedHeight(300);
    m_text->setFont(AppFonts::font(AppFonts::regularFamily(), 14));
    layout->addWidget(m_text);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_decline = new QPushButton(QStringLiteral("Decline"), this);
    m_decline->setObjectName(QStringLiteral("declineButton"));
    m_decline->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; "
                                            "border-radius: 8px; padding: 8px 16px; }")
                                 .arg(BrandColours::cancelGrey().name()));
    m_accept = new QPushButton(QStringLiteral("Accept"), this);
    m_accept->setObjectName(QStringLiteral("acceptButton"));
    m_accept->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; "
                       "border-radius: 8px; padding: 8px 16px; }")
            .arg(BrandColours::purple().name(), BrandColours::accentGreen().name()));
    buttons->addWidget(m_decline);
    buttons->addWidget(m_accept);
    layout->addLayout(buttons);
    connect(m_decline, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_accept, &QPushButton::clicked, this, &QDialog::accept);
}

QCoro::Task<bool> LicenseDialog::ask(QWidget *context, QString text)
{
    QWidget *window = context ? context->window() : QApplication::activeWindow();
    QPointer<LicenseDialog> dialog = new LicenseDialog(text, window);
    dialog->setWindowModality(Qt::WindowModal);
    current() = dialog;
    const auto watch = std::make_unique<DialogWatch>(dialog.data());
    dialog->open();
    const int outcome = co_await qCoro(watch.get(), &DialogWatch::settled);
    if (dialog)
        dialog->deleteLater();
    co_return outcome == QDialog::Accepted;
}

LicenseDialog *LicenseDialog::openDialog()
{
    return current();
}
