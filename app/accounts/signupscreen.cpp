/*
 * Lays out the registration screen and binds it to a SignUpScreenState that holds all its data.
 * The layout is the shared profile grid, then account type and plan side by side, language across
 * both columns on the next row, and a stacked row of sign-up and cancel buttons. Input flows one
 * way, from the widgets to the state's setters or its form model. The state's changed signal
 * drives refresh(), which redraws the screen from the state. Sign-up runs the state's handleSignUp
 * as a detached task.
 */
#include "signupscreen.h"

#include "accountsmodule.h"
#include "languagechoices.h"
#include "planselector.h"
#include "profileformview.h"
#include "signupscreenstate.h"

#include <QGridLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <widgets/appbar.h>
#include <widgets/choicefield.h>
#include <widgets/connectguarded.h>
#include <widgets/formpage.h>
#include <widgets/navigator.h>

namespace {

QList<ChoiceField::Option> languageOptions()
{
    QList<ChoiceField::Option> options;
    for (const LanguageChoice &choice : LanguageChoices::all())
        options.append({choice.code, choice.label});
    return options;
}

} // namespace

SignUpScreen::SignUpScreen(Navigator &navigator, QList<Product> products, QWidget *parent)
    : AccountsScreen(navigator, parent)
    , m_state(SignUpScreenState::create(std::move(products)))
{
    setObjectName(screenName());
    m_state->attach(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar([this] { this->navigator().pop(this); }, this));
    QVBoxLayout *column = FormPage::scrollingColumn(this, layout);

    m_profile =
        new ProfileFormView(m_state->form(), false, [this] { m_state->toggleShowPasswords(); });
    column->addWidget(m_profile);
    QGridLayout *grid = m_profile->grid();
    // Rows from nextRow() on are free. Account type and plan take that row, and language takes the
    // next one, spanning both columns.
    const int row = m_profile->nextRow();
    m_accountType =
        new ChoiceField(QStringLiteral("account_type"), QStringLiteral("Select the account type:"),
                        {{QStringLiteral("Full"), QStringLiteral("Full")},
                         {QStringLiteral("Guest"), QStringLiteral("Guest (free)")}},
                        m_profile);
    // Initial values come from the state, so the widgets match its defaults: "Full" and the first
    // product's price id.
    m_accountType->setValue(m_state->selectedAccountType());
    m_plan = new PlanSelector(QStringLiteral("Select a Subscription:"), m_state->selectedPlan(),
                              m_state->products(), m_profile);
    grid->addWidget(m_accountType, row, 0);
    grid->addWidget(m_plan, row, 1);
    m_language =
        new ChoiceField(QStringLiteral("language"), QStringLiteral("Select your language:"),
                        languageOptions(), m_profile);
    // This matches the "en" the state puts in its form at construction. Later picks go into the
    // form directly rather than through a state setter, so they cause no redraw.
    m_language->setValue(QStringLiteral("en"));
    grid->addWidget(m_language, row + 1, 0, 1, 2);

    auto *signUp = primaryButton(QStringLiteral("Sign up"), QStringLiteral("signUpButton"), this);
    auto *cancel = primaryButton(QStringLiteral("Cancel"), QStringLiteral("cancelButton"), this);
    m_actions = FormPage::buttonRow(signUp, cancel, this);
    column->addWidget(m_actions);
    column->addStretch();

    connectGuarded(m_accountType, &ChoiceField::chosen, this,
                   [this](const QString &type) { m_state->selectAccountType(type); });
    connectGuarded(m_plan, &PlanSelector::changed, this,
                   [this](const QString &priceId) { m_state->selectPlan(priceId); });
    connectGuarded(m_language, &ChoiceField::chosen, this, [this](const QString &code) {
        m_state->form().setValue(QStringLiteral("language"), code);
    });
    connectGuarded(signUp, &QPushButton::clicked, this, [this] {
        // The task is handed to AccountsModule::spawn under a label, so the click returns at once.
        // Busy state arrives through changed.
        AccountsModule::spawn(m_state->handleSignUp(), QStringLiteral("SignUpScreen sign-up"));
    });
    connectGuarded(cancel, &QPushButton::clicked, this, [this] { this->navigator().pop(this); });
    // Every state change redraws the whole screen. The direct refresh() call below paints the
    // first state without waiting for a signal.
    connectGuarded(m_state.get(), &ScreenState::changed, this, &SignUpScreen::refresh);
    refresh();
}

SignUpScreen::~SignUpScreen()
{
    // Running tasks can keep the state alive through shared_from_this, so it may outlive this
    // screen. It is detached here, in the destructor.
    m_state->detach();
}

void SignUpScreen::refresh()
{
    const SignUpScreenState &state = *m_state;
    m_profile->refresh(state.showPasswords());
    // For a guest the plan field is relabelled and blocked. selectPlan also ignores picks while
    // the type is guest, so the plan keeps its earlier value.
    const bool guest = state.selectedAccountType() == QLatin1String("Guest");
    m_plan->setLabel(guest ? QStringLiteral("Selection not available to Guests:")
                           : QStringLiteral("Select a Subscription:"));
    m_plan->setBlocked(guest);
    // The value is set after blocking, so the field still shows the state's plan, including one
    // chosen before switching to guest.
    m_plan->setValue(state.selectedPlan());
    // The stack shows page 1 while a sign-up runs and page 0 otherwise.
    m_actions->setCurrentIndex(state.busy() ? 1 : 0);
}
