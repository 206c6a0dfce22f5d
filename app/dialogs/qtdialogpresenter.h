/*
 * Declares the widget presenter used by default: each override builds its dialog on a
 * DialogSession over the calling window and completes with the answer that DialogPresenter
 * specifies.
 */
#pragma once

#include "dialogpresenter.h"

/// The shared dialogs as widgets over the calling window (see DialogSession).
class QtDialogPresenter : public DialogPresenter
{
public:
    QCoro::Task<> info(QWidget *context, QString title, QString text, DialogIcon icon) override;
    QCoro::Task<std::optional<bool>> confirmation(QWidget *context, QString message) override;
    QCoro::Task<std::optional<QString>> input(QWidget *context, QString title, QString label,
                                              QString initialText) override;
    QCoro::Task<std::optional<QString>> versionNote(QWidget *context, QString note) override;
};
