/*
 * Shows the summary screen's save-file dialog as a coroutine and its short messages over the
 * screen. askForSavePath opens the dialog without blocking. It then suspends on a helper object's
 * signal, which fires when the dialog finishes or is destroyed. After that it reads the result
 * only if the dialog still exists. Both operations do nothing, or report a cancel, once the screen
 * is gone.
 */
#include "qtsummaryprompts.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <dialogs/shortmessage.h>

namespace {

/// Resumes the waiting export once the dialog has been answered or destroyed.
class DialogOutcome : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // Emitted by either connection below, whichever comes first; one emission is enough to resume
    // the coroutine.
    void settled();
};

QCoro::Task<std::optional<QString>> askForSavePath(QPointer<QWidget> screen, QString title,
                                                   QString defaultFileName, QString extension)
{
    // With the screen already gone there is nothing to parent the dialog to, which counts as a
    // cancel.
    if (!screen)
        co_return std::nullopt;
    QPointer<QFileDialog> dialog = new QFileDialog(screen, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("*.") + extension);
    dialog->setDefaultSuffix(extension);
    dialog->setDirectory(QDir::homePath());
    dialog->selectFile(defaultFileName);

    // Its own object, released only after the resumption that its signal queues has run.
    auto *outcome = new DialogOutcome(QCoreApplication::instance());
    QObject::connect(dialog, &QDialog::finished, outcome, &DialogOutcome::settled);
    // The dialog is a child of the screen, so closing the screen destroys it without emitting
    // finished; without this connection the export would wait forever.
    QObject::connect(dialog, &QObject::destroyed, outcome, &DialogOutcome::settled);
    dialog->open();
    auto settled = qCoro(outcome, &DialogOutcome::settled);
    co_await settled;
    outcome->deleteLater();

    // Destroyed with its screen while open: treated as cancelled.
    if (!dialog)
        co_return std::nullopt;
    const bool accepted = dialog->result() == QDialog::Accepted;
    const QStringList files = dialog->selectedFiles();
    // The dialog would otherwise stay a child of the screen for the screen's whole life.
    dialog->deleteLater();
    if (!accepted || files.isEmpty() || files.first().isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

} // namespace

QtSummaryPrompts::QtSummaryPrompts(QWidget *screen)
    : m_screen(screen)
{}

QCoro::Task<std::optional<QString>>
QtSummaryPrompts::chooseSaveFile(QString title, QString defaultFileName, QString extension)
{
    // m_screen may already be null here; askForSavePath then answers with nothing.
    return askForSavePath(m_screen, std::move(title), std::move(defaultFileName),
                          std::move(extension));
}

void QtSummaryPrompts::showShortMessage(const QString &text)
{
    if (m_screen)
        ShortMessage::show(m_screen, text);
}

#include "qtsummaryprompts.moc"
