#pragma once

#include "formmodel.h"

#include <QCoroTask>
#include <memory>
#include <widgets/screenstate.h>

/// The guest-creation form: a member creates an account and a guest record for an e-mail
/// address that has no account yet. The member stays signed in.
class CreateGuestScreenState : public ScreenState,
                               public std::enable_shared_from_this<CreateGuestScreenState>
{
    Q_OBJECT

public:
    /// email: the guest's address, already trimmed and lower-cased by the caller.
    static std::shared_ptr<CreateGuestScreenState> create(QString email);

    QString email() const { return m_email; }
    FormModel &form() { return m_form; }
    const FormModel &form() const { return m_form; }
    bool showPasswords() const { return m_showPasswords; }
    void toggleShowPasswords();

    QCoro::Task<> handleCreateGuest();

private:
    explicit CreateGuestScreenState(QString email);
    void close(bool result);

    QString m_email;
    FormModel m_form;
    bool m_showPasswords = false;
};
