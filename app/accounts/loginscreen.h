#pragma once

#include "accountsscreen.h"

#include <memory>

class FormTextField;
class LoginScreenState;
class QStackedWidget;

/// The first screen: sign in with e-mail and password, sign up, or ask for a password reset.
/// A verified sign-in replaces it by the workspace (AccountsModule::setWorkScreenFactory).
class LoginScreen : public AccountsScreen
{
    Q_OBJECT

public:
    explicit LoginScreen(Navigator &navigator, QWidget *parent = nullptr);
    ~LoginScreen() override;

    static QString screenName() { return QStringLiteral("LoginScreen"); }
    LoginScreenState &state() const { return *m_state; }

    FormTextField *emailField() const { return m_email; }
    FormTextField *passwordField() const { return m_password; }
    /// The buttons, or the activity indicator while busy.
    QStackedWidget *actions() const { return m_actions; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void login();

    std::shared_ptr<LoginScreenState> m_state;
    QWidget *m_form;
    FormTextField *m_email;
    FormTextField *m_password;
    QStackedWidget *m_actions;
};
