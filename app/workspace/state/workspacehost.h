#pragma once

#include <QCoroTask>
#include <QString>
#include <db_schema/qvcase.h>
#include <db_schema/qvuser.h>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

/// What the workspace's logic asks of the screen that shows it: where dialogs go, whether the
/// screen is still shown, short messages, the ways to other screens, the folder picker and the
/// end of the process.
///
/// WorkScreen implements it over its widgets and the navigation stack; tests implement it with
/// a recording layer. The logic calls it only while isShown() holds, except processExit().
class WorkspaceHost
{
public:
    virtual ~WorkspaceHost() = default;

    /// The widget that the shared dialogs lie over; nullptr without a window.
    virtual QWidget *dialogContext() const = 0;
    /// Whether the workspace is still part of the navigation stack.
    virtual bool isShown() const = 0;
    /// A short message at the bottom of the workspace.
    virtual void showShortMessage(const QString &text) = 0;

    /// Pushes the account page over the workspace; completes when it has closed. The page may
    /// change user in place.
    virtual QCoro::Task<> openAccountScreen(std::shared_ptr<QVUser> user, QString appDirectory) = 0;
    /// Pushes the case summary page; completes when it has closed.
    virtual QCoro::Task<> openSummaryScreen(QVCase qvCase, QString userId,
                                            QString appDirectory) = 0;
    /// Pushes the guest creation page for email; its result when it has closed (true when a
    /// guest was created).
    virtual QCoro::Task<std::optional<bool>> openCreateGuestScreen(QString email) = 0;
    /// Pushes screen over the workspace (the comparison screens); the stack owns it.
    virtual void pushScreen(std::unique_ptr<QWidget> screen) = 0;
    /// Replaces the workspace by a new sign-in screen.
    virtual void replaceWithLoginScreen() = 0;

    /// The folder-picker dialog without a title: the chosen folder, or nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> pickFolder() = 0;
    /// What ends the process at once with a code; it stays callable after the workspace has
    /// gone, so that a decision taken on the workspace holds when the user has left it since.
    virtual std::function<void(int)> processExit() = 0;
};
