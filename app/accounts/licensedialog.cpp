/*
 * Builds the licence dialog's widgets and runs it through a DialogSession over the calling window.
 * A static pointer records the open dialog so openDialog() can reach it, and ask() completes only
 * after the session's run() finishes, turning the dialog's result code into yes or no.
 */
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
#include <dialogs/dialogstyle.h>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>

namespace {
QPointer<LicenseDialog> &current()
{
    // QPointer resets itself to null when the dialog is destroyed, so openDialog() never hands out
    // a dangling pointer.
    static QPointer<LicenseDialog> dialog;
    return dialog;
}
} // namespace

LicenseDialog::LicenseDialog(const QString &text, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("licenseDialog"));
    setWindowTitle(QStringLiteral("License Agreement"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QDialog#licenseDialog { background-color: %1;"
                                 " border-radius: 12px; }")
                      .arg(BrandColours::lavender().name()));
    setMinimumWidth(480);
    setMaximumWidth(640);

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
    // The fixed height keeps a long licence scrolling inside the box instead of growing the
    // dialog.
    m_text->setFixedHeight(300);
    m_text->setFont(AppFonts::font(AppFonts::regularFamily(), 14));
    layout->addWidget(m_text);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_decline = new QPushButton(QStringLiteral("Decline"), this);
    m_decline->setObjectName(QStringLiteral("declineButton"));
    DialogStyle::makeCancelling(m_decline);
    m_accept = new QPushButton(QStringLiteral("Accept"), this);
    m_accept->setObjectName(QStringLiteral("acceptButton"));
    DialogStyle::makeConsenting(m_accept);
    buttons->addWidget(m_decline);
    buttons->addWidget(m_accept);
    layout->addLayout(buttons);
    // Decline leads to reject() and Accept to accept(), the Rejected and Accepted codes that ask()
    // compares.
    connect(m_decline, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_accept, &QPushButton::clicked, this, &QDialog::accept);
    // Enter takes the licence, as it presses the consenting button of every dialog.
    m_accept->setDefault(true);
}

QCoro::Task<bool> LicenseDialog::ask(QWidget *context, QString text)
{
    // Drawn inside the calling window like the shared dialogs; a click beside it does not
    // close it.
    DialogSession session(
        context, [&text](QWidget *parent) { return new LicenseDialog(text, parent); }, false);
    // The cast yields null if the session's dialog is not a LicenseDialog, leaving openDialog()
    // with nothing.
    current() = qobject_cast<LicenseDialog *>(session.dialog());
    const int outcome = co_await session.run();
    // Any result other than Accepted, including a closed window, counts as declining.
    co_return outcome == QDialog::Accepted;
}

LicenseDialog *LicenseDialog::openDialog()
{
    return current();
}
