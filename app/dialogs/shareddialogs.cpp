/*
 * Sends the four dialog calls to the installed presenter, falling back to a static
 * QtDialogPresenter, and picks the tray icon asset from the unread flag and the platform
 * brightness. The presenter and the tray service are held in function-local static pointers that
 * the setters overwrite; neither is owned or deleted here. The version-note answer is repackaged
 * as a map before it is returned.
 */
#include "shareddialogs.h"

#include "qtdialogpresenter.h"
#include "trayiconservice.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcDialogs, "quorvel.app.dialogs")

DialogPresenter *&installedPresenter()
{
    static DialogPresenter *presenter = nullptr;
    return presenter;
}

TrayIconService *&installedTray()
{
    static TrayIconService *service = nullptr;
    return service;
}

// Takes the presenter's answer and wraps it into the map form the note's callers read.
QCoro::Task<std::optional<QVariantMap>> noteAsMap(QCoro::Task<std::optional<QString>> answer)
{
    // Taking the task by value and awaiting it here keeps the presenter's coroutine alive until
    // its answer arrives.
    const std::optional<QString> note = co_await std::move(answer);
    if (!note)
        co_return std::nullopt;
    QVariantMap result;
    result.insert(QStringLiteral("versionNote"), *note);
    co_return result;
}

} // namespace

DialogPresenter &SharedDialogs::presenter()
{
    // Built on the first call and kept for the program's lifetime, even while another presenter is
    // installed.
    static QtDialogPresenter widgets;
    if (installedPresenter())
        return *installedPresenter();
    return widgets;
}

void SharedDialogs::setPresenter(DialogPresenter *presenter)
{
    installedPresenter() = presenter;
}

void SharedDialogs::setTrayIconService(TrayIconService *service)
{
    installedTray() = service;
}

QCoro::Task<> SharedDialogs::infoDialog(QWidget *context, QString title, QString text,
                                        DialogIcon icon)
{
    // The strings are moved into the presenter's coroutine, which takes them by value, so they
    // stay valid after this call returns.
    return presenter().info(context, std::move(title), std::move(text), icon);
}

QCoro::Task<std::optional<bool>> SharedDialogs::confirmationDialog(QWidget *context,
                                                                   QString message)
{
    return presenter().confirmation(context, std::move(message));
}

QCoro::Task<std::optional<QString>> SharedDialogs::inputDialog(QWidget *context, QString title,
                                                               QString label, QString initialText)
{
    return presenter().input(context, std::move(title), std::move(label), std::move(initialText));
}

QCoro::Task<std::optional<QVariantMap>> SharedDialogs::inputVersionName(QWidget *context,
                                                                        QString note)
{
    return noteAsMap(presenter().versionNote(context, std::move(note)));
}

QString SharedDialogs::trayIconAsset(bool hasUnread, PlatformBrightness::Brightness brightness)
{
    // An unread flag takes precedence over brightness: the icon is teal whatever the platform
    // shows.
    if (hasUnread)
        return QStringLiteral("assets/images/tealTray.ico");
    if (brightness == PlatformBrightness::Brightness::Dark)
        return QStringLiteral("assets/images/whiteTray.ico");
    return QStringLiteral("assets/images/greyTray.ico");
}

void SharedDialogs::setTrayIcon(bool hasUnread, const QWidget *context)
{
    const QString asset = trayIconAsset(hasUnread, PlatformBrightness::of(context));
    if (!installedTray()) {
        // Without a tray service the brightness is still read and the asset still chosen; the
        // choice is only logged.
        qCDebug(lcDialogs) << "no tray service for" << asset;
        return;
    }
    installedTray()->setIcon(asset);
}
