#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <db_services/pickedfile.h>

/// What the version pane asks of the person beyond the shared dialogs: files picked in the
/// platform's open-file dialog. The pane uses QtVersionPanePrompts; tests answer from a
/// script. Nothing here throws.
class VersionPanePrompts
{
public:
    virtual ~VersionPanePrompts() = default;

    /// The files picked in the open-file dialog titled title (several allowed, no filter);
    /// empty when it was cancelled.
    virtual QCoro::Task<QList<PickedFile>> pickFiles(QString title) = 0;
};
