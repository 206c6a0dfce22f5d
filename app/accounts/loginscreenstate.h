#pragma once

#include "formmodel.h"

#include <QCoroTask>
#include <memory>
#include <widgets/screenstate.h>

/// The sign-in form: e-mail and password, validated on submission, and the three handlers
/// of the sign-in screen.
class LoginScreenState : public ScreenState, public std::enable_shared_from_this<LoginScreenState>
{
    Q_OBJECT

public:
    static std::shared_ptr<LoginScreenState> create();

    FormModel &form() { return m_form; }
    const FormModel &form() const { return m_form; }
    bool showPassword() const { return m_showPassword; }
    void toggleShowPassword();

    /// Validates the form and signs in; a verified user goes on to the workspace, an
    /// unverified one is offered a new verification mail.
    QCoro::Task<> handleLogin();
    /// Sends the password-reset mail to the e-mail field's address.
    QCoro::Task<> handleForgotPassword();
    /// Reads the products and pushes the sign-up screen with them.
    QCoro::Task<> handleSignUp();

    static QString unverifiedQuestion();
    static QString verificationSentText();

private:
    LoginScreenState();

    FormModel m_form;
    bool m_showPassword = false;
};
