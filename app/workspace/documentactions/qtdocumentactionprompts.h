#pragma once

#include "documentactionprompts.h"

#include <QPointer>
#include <QWidget>

/// The document actions' prompts as widgets over the workspace: non-blocking file and folder
/// dialogs and the application's short messages. When the workspace goes while a dialog is
/// open, the dialog goes with it and counts as cancelled.
class QtDocumentActionPrompts : public DocumentActionPrompts
{
public:
    explicit QtDocumentActionPrompts(QWidget *workspace);

    QCoro::Task<std::optional<PickedFile>> pickFile(QString title, QStringList extensions) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString title) override;
    void showShortMessage(const QString &text) override;
    QWidget *dialogContext() const override { return m_workspace; }

private:
    QPointer<QWidget> m_workspace;
};
