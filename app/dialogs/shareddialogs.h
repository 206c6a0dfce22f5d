#pragma once

#include "dialogicon.h"
#include "platformbrightness.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>
#include <optional>

class DialogPresenter;
class QWidget;
class TrayIconService;

/// The four dialogs that every screen asks the user through, and the tray icon choice.
///
/// The dialogs lie over the window of context (the calling screen), which they keep from
/// input while they are open, and are closed without an answer by Escape or a click beside
/// them. None blocks the thread: the caller resumes when the answer arrives. They go through
/// the installed DialogPresenter (the widgets of QtDialogPresenter unless a test installs a
/// recording one). All visible words but an information dialog's title and text are
/// localisation keys.
class SharedDialogs
{
public:
    /// One button ("okay"); completes when the dialog has been closed, whichever way.
    static QCoro::Task<> infoDialog(QWidget *context, QString title, QString text, DialogIcon icon);
    /// "pleaseConfirm" with message: true for "confirm", false for "cancel", nothing when
    /// closed without an answer.
    static QCoro::Task<std::optional<bool>> confirmationDialog(QWidget *context, QString message);
    /// A wrapping one-entry field (1 to 5 lines; Enter submits) labelled label and holding
    /// initialText. Gives the text exactly as typed, never empty ("noEmptyName" is shown and
    /// the dialog stays open), or nothing for "cancel" and closing without an answer.
    static QCoro::Task<std::optional<QString>> inputDialog(QWidget *context, QString title,
                                                           QString label, QString initialText);
    /// The version-note editor ("versionNote"; Enter inserts a line break): the map
    /// {"versionNote": the text as typed, possibly empty}, or nothing.
    static QCoro::Task<std::optional<QVariantMap>> inputVersionName(QWidget *context, QString note);

    /// Shows the teal icon when hasUnread, else the white one when the platform brightness of
    /// context is dark, else the grey one; returns at once. Without a tray service nothing
    /// happens.
    static void setTrayIcon(bool hasUnread, const QWidget *context);
    /// The tray icon asset for the unread flag and a brightness.
    static QString trayIconAsset(bool hasUnread, PlatformBrightness::Brightness brightness);

    static DialogPresenter &presenter();
    /// Installs presenter (not owned; it must outlive its use); nothing restores the widgets.
    static void setPresenter(DialogPresenter *presenter);
    /// Installs the tray service (not owned); nothing removes it.
    static void setTrayIconService(TrayIconService *service);
};

/// Installs a presenter for the lifetime of the object, for tests.
class ScopedDialogPresenter
{
public:
    explicit ScopedDialogPresenter(DialogPresenter *presenter)
    {
        SharedDialogs::setPresenter(presenter);
    }
    ~ScopedDialogPresenter() { SharedDialogs::setPresenter(nullptr); }
    ScopedDialogPresenter(const ScopedDialogPresenter &) = delete;
    ScopedDialogPresenter &operator=(const ScopedDialogPresenter &) = delete;
};
