#pragma once

#include "accountsscreen.h"

#include <memory>

class ChoiceField;
class CreateGuestScreenState;
class ProfileFormView;
class QStackedWidget;

/// The guest-creation form for an address that has no account. It closes with true once the
/// guest's account and record exist, with false when that failed or on "cancel", and with
/// nothing through the back control.
class CreateGuestScreen : public AccountsScreen
{
    Q_OBJECT

public:
    /// email: the guest's address, trimmed and in lower case.
    CreateGuestScreen(Navigator &navigator, QString email, QWidget *parent = nullptr);
    ~CreateGuestScreen() override;

    /// Pushes the screen and completes with its result when it has closed.
    static QCoro::Task<std::optional<bool>> open(Navigator &navigator, QString email);

    static QString screenName() { return QStringLiteral("CreateGuestScreen"); }
    CreateGuestScreenState &state() const { return *m_state; }
    ProfileFormView *profile() const { return m_profile; }
    ChoiceField *language() const { return m_language; }
    QStackedWidget *actions() const { return m_actions; }

private:
    void refresh();

    std::shared_ptr<CreateGuestScreenState> m_state;
    ProfileFormView *m_profile;
    ChoiceField *m_language;
    QStackedWidget *m_actions;
};
