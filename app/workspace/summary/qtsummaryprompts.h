#pragma once

#include "summaryprompts.h"

#include <QPointer>
#include <QWidget>

/// The summary screen's prompts as widgets: a non-blocking save-file dialog over the screen
/// and the application's short messages. When the screen goes while the dialog is open, the
/// dialog goes with it and counts as cancelled.
class QtSummaryPrompts : public SummaryPrompts
{
public:
    explicit QtSummaryPrompts(QWidget *screen);

    QCoro::Task<std::optional<QString>> chooseSaveFile(QString title, QString defaultFileName,
                                                       QString extension) override;
    void showShortMessage(const QString &text) override;

private:
    QPointer<QWidget> m_screen;
};
