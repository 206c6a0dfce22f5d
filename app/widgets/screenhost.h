#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <client/auth/authuser.h>
#include <optional>

class QWidget;
struct Product;

/// What a screen's state asks of the screen that shows it: where dialogs go, whether the
/// screen is still shown, short messages, the focus, the licence dialog and the ways on to
/// other screens.
///
/// The screens implement it over their widgets and a Navigator; tests implement it with a
/// recording layer. A state calls it only while the screen is shown (isShown()).
class ScreenHost
{
public:
    virtual ~ScreenHost() = default;

    /// The widget that the shared dialogs lie over; nullptr without a window.
    virtual QWidget *dialogContext() const = 0;
    /// Whether the screen is still part of the navigation stack.
    virtual bool isShown() const = 0;
    /// A short message at the bottom of the screen for duration.
    virtual void showShortMessage(const QString &text, std::chrono::milliseconds duration) = 0;
    /// Gives the keyboard focus to the field named field.
    virtual void focusField(const QString &field) = 0;
    /// The licence dialog with text: true for "Accept", false for "Decline".
    virtual QCoro::Task<bool> showLicenseAgreement(QString text) = 0;

    /// Replaces this screen by the workspace of user.
    virtual void replaceWithWorkScreen(const qv::client::AuthUser &user) = 0;
    /// Pushes the sign-up screen with products.
    virtual void pushSignUpScreen(const QList<Product> &products) = 0;
    /// Closes this screen, handing result to whoever opened it.
    virtual void closeScreen(std::optional<bool> result) = 0;
    /// Replaces every screen by a new sign-in screen.
    virtual void restartAtSignIn() = 0;
};
