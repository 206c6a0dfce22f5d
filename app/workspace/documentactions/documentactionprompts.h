#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <db_services/pickedfile.h>
#include <optional>

class QWidget;

/// What the document actions ask of the person at the workspace: a file or a folder picked
/// in the platform's dialogs, and short messages at the bottom of the workspace. The
/// workspace uses QtDocumentActionPrompts; tests answer from a script. Nothing here throws.
class DocumentActionPrompts
{
public:
    virtual ~DocumentActionPrompts() = default;

    /// One file picked in the open-file dialog, or nothing when it was cancelled. extensions
    /// are the allowed extensions without their dot; an empty list allows every file.
    virtual QCoro::Task<std::optional<PickedFile>> pickFile(QString title,
                                                            QStringList extensions) = 0;
    /// The folder picked in the folder dialog, or nothing when it was cancelled.
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString title) = 0;
    virtual void showShortMessage(const QString &text) = 0;
    /// The screen over which the shared dialogs are shown (may be null in tests).
    virtual QWidget *dialogContext() const = 0;
};
