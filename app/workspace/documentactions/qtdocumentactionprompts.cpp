/*
 * Shows the document actions' file and folder dialogs over the workspace without blocking, and
 * reports the short messages. askForFile and askForFolder build a QFileDialog parented to the
 * workspace. selectedPath opens that dialog and suspends until a DialogSettled object signals that
 * the dialog either finished or was destroyed. The class methods pass their guarded workspace
 * pointer to these coroutines, so a workspace that is already gone yields nothing and shows no
 * dialog. Short messages appear only while the workspace still exists.
 */
#include "qtdocumentactionprompts.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <dialogs/shortmessage.h>

namespace {

/// Resumes the waiting action once the dialog has been answered or destroyed.
class DialogSettled : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void settled();
};

/// The single selected path of an open dialog once it closes; nothing when it was cancelled,
/// closed or destroyed with its workspace.
QCoro::Task<std::optional<QString>> selectedPath(QPointer<QFileDialog> dialog)
{
    // Its own object, released only after the resumption that its signal queues has run.
    auto *settled = new DialogSettled(QCoreApplication::instance());
    // The dialog can end in two ways. It can finish, or it can be destroyed with its workspace
    // parent. Listening to both means the waiting coroutine resumes either way instead of hanging.
    QObject::connect(dialog, &QDialog::finished, settled, &DialogSettled::settled);
    QObject::connect(dialog, &QObject::destroyed, settled, &DialogSettled::settled);
    dialog->open();
    co_await qCoro(settled, &DialogSettled::settled);
    settled->deleteLater();

    // Here the QPointer is null only when the dialog was destroyed while open, and that counts as
    // cancelled.
    if (!dialog)
        co_return std::nullopt;
    const bool accepted = dialog->result() == QDialog::Accepted;
    const QStringList files = dialog->selectedFiles();
    // The dialog is not deleted on close, so it would stay a child of the workspace until this
    // call releases it.
    dialog->deleteLater();
    if (!accepted || files.isEmpty() || files.first().isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

QCoro::Task<std::optional<PickedFile>> askForFile(QPointer<QWidget> workspace, QString title,
                                                  QStringList extensions)
{
    if (!workspace)
        co_return std::nullopt;
    // The dialog's parent is the workspace, so it dies with the workspace, and selectedPath then
    // resumes through the destroyed signal.
    QPointer<QFileDialog> dialog = new QFileDialog(workspace, title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDirectory(QDir::homePath());
    // For the extensions {"pdf", "docx"}, the filter is "*.pdf *.docx". An empty list leaves the
    // dialog's default filter in place.
    if (!extensions.isEmpty()) {
        QStringList patterns;
        for (const QString &extension : extensions)
            patterns.append(QStringLiteral("*.") + extension);
        dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
    }
    const std::optional<QString> path = co_await selectedPath(dialog);
    if (!path)
        co_return std::nullopt;
    const QFileInfo file(*path);
    // The size comes from QFileInfo at the moment of selection.
    co_return PickedFile{file.fileName(), file.absoluteFilePath(), file.size()};
}

QCoro::Task<std::optional<QString>> askForFolder(QPointer<QWidget> workspace, QString title)
{
    if (!workspace)
        co_return std::nullopt;
    QPointer<QFileDialog> dialog = new QFileDialog(workspace, title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setDirectory(QDir::homePath());
    co_return co_await selectedPath(dialog);
}

} // namespace

QtDocumentActionPrompts::QtDocumentActionPrompts(QWidget *workspace)
    : m_workspace(workspace)
{}

QCoro::Task<std::optional<PickedFile>> QtDocumentActionPrompts::pickFile(QString title,
                                                                         QStringList extensions)
{
    // m_workspace is passed as a QPointer copy, so the coroutine still sees the workspace go after
    // this call has returned.
    return askForFile(m_workspace, std::move(title), std::move(extensions));
}

QCoro::Task<std::optional<QString>> QtDocumentActionPrompts::pickFolder(QString title)
{
    return askForFolder(m_workspace, std::move(title));
}

void QtDocumentActionPrompts::showShortMessage(const QString &text)
{
    if (m_workspace)
        ShortMessage::show(m_workspace, text);
}

#include "qtdocumentactionprompts.moc"
