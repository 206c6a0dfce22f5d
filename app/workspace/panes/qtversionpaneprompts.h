#pragma once

#include "versionpaneprompts.h"

#include <QPointer>
#include <QWidget>

/// The version pane's file dialog as a non-blocking widget over the workspace. When the
/// workspace goes while the dialog is open, the dialog goes with it and counts as cancelled.
class QtVersionPanePrompts : public VersionPanePrompts
{
public:
    explicit QtVersionPanePrompts(QWidget *workspace);

    QCoro::Task<QList<PickedFile>> pickFiles(QString title) override;

private:
    QPointer<QWidget> m_workspace;
};
