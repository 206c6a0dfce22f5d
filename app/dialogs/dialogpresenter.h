#pragma once

#include "dialogicon.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>
#include <optional>

class QWidget;

/// The layer that shows the four shared dialogs and hands back their answers.
///
/// SharedDialogs forwards to the installed presenter; the application uses QtDialogPresenter,
/// and screen tests install a recording presenter that answers from a script. context is the
/// calling screen; a dialog lies over its window. Every operation completes with one of its
/// results and never throws.
class DialogPresenter
{
public:
    virtual ~DialogPresenter() = default;

    /// Completes when the dialog has been closed, whichever way.
    virtual QCoro::Task<> info(QWidget *context, QString title, QString text, DialogIcon icon) = 0;
    /// true (confirmed), false (cancelled) or nothing (closed without an answer).
    virtual QCoro::Task<std::optional<bool>> confirmation(QWidget *context, QString message) = 0;
    /// The entered text, never empty and not trimmed, or nothing (cancelled or closed).
    virtual QCoro::Task<std::optional<QString>> input(QWidget *context, QString title,
                                                      QString label, QString initialText) = 0;
    /// The edited note (possibly empty), or nothing (cancelled or closed).
    virtual QCoro::Task<std::optional<QString>> versionNote(QWidget *context, QString note) = 0;
};
