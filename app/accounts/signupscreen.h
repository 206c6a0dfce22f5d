#pragma once

#include "accountsscreen.h"

#include <QList>
#include <db_services/payments/product.h>
#include <memory>

class ChoiceField;
class PlanSelector;
class ProfileFormView;
class QStackedWidget;
class SignUpScreenState;

/// The registration form, pushed by the sign-in screen with the active products. It closes
/// itself after a successful registration; "Cancel" and the back control close it at once.
class SignUpScreen : public AccountsScreen
{
    Q_OBJECT

public:
    SignUpScreen(Navigator &navigator, QList<Product> products, QWidget *parent = nullptr);
    ~SignUpScreen() override;

    static QString screenName() { return QStringLiteral("SignUpScreen"); }
    SignUpScreenState &state() const { return *m_state; }
    ProfileFormView *profile() const { return m_profile; }
    ChoiceField *accountType() const { return m_accountType; }
    PlanSelector *planSelector() const { return m_plan; }
    ChoiceField *language() const { return m_language; }
    QStackedWidget *actions() const { return m_actions; }

private:
    void refresh();

    std::shared_ptr<SignUpScreenState> m_state;
    ProfileFormView *m_profile;
    ChoiceField *m_accountType;
    PlanSelector *m_plan;
    ChoiceField *m_language;
    QStackedWidget *m_actions;
};
