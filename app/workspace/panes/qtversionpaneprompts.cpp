/*
 * Asks the user for existing files through a QFileDialog opened without blocking, and returns them
 * as PickedFile records from a coroutine. The coroutine waits for a helper object's signal, which
 * fires when the dialog finishes or is destroyed, then reads the result if the dialog still
 * exists. A missing workspace, a destroyed dialog and a cancelled dialog all give an empty list.
 */
#include "qtversionpaneprompts.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

/// Resumes the waiting action once the dialog has been answered or destroyed.
class FilesSettled : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void settled();
};

QCoro::Task<QList<PickedFile>> askForFiles(QPointer<QWidget> workspace, QString title)
{
    if (!workspace)
        co_return {};
    // Parented to the workspace, so deleting the workspace deletes the dialog and this QPointer
    // then reads null.
    QPointer<QFileDialog> dialog = new QFileDialog(workspace, title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setDirectory(QDir::homePath());

    // Its own object, released only after the resumption that its signal queues has run.
    auto *settled = new FilesSettled(QCoreApplication::instance());
    // Both signals feed the same settled signal, so the coroutine resumes on whichever comes
    // first.
    QObject::connect(dialog, &QDialog::finished, settled, &FilesSettled::settled);
    QObject::connect(dialog, &QObject::destroyed, settled, &FilesSettled::settled);
    // open(), unlike exec(), returns at once and leaves the event loop running.
    dialog->open();
    co_await qCoro(settled, &FilesSettled::settled);
    settled->deleteLater();

    // The dialog went with its workspace, which counts as a cancel.
    if (!dialog)
        co_return {};
    // The result and the selection are read before deleteLater, which only takes effect once
    // control returns to the event loop.
    const bool accepted = dialog->result() == QDialog::Accepted;
    const QStringList paths = dialog->selectedFiles();
    dialog->deleteLater();
    QList<PickedFile> files;
    if (!accepted)
        co_return files;
    for (const QString &path : paths) {
        const QFileInfo file(path);
        // Empty paths and anything that is not a regular file, such as a directory, are skipped.
        if (!path.isEmpty() && file.isFile())
            files.append(PickedFile{file.fileName(), file.absoluteFilePath(), file.size()});
    }
    co_return files;
}

} // namespace

QtVersionPanePrompts::QtVersionPanePrompts(QWidget *workspace)
    : m_workspace(workspace)
{}

QCoro::Task<QList<PickedFile>> QtVersionPanePrompts::pickFiles(QString title)
{
    // The coroutine gets its own copy of the guarded workspace pointer, so it checks whether the
    // workspace still exists without depending on this object.
    return askForFiles(m_workspace, std::move(title));
}

#include "qtversionpaneprompts.moc"
