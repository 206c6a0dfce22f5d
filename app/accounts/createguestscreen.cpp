/*
 * Builds the guest-creation page over a CreateGuestScreenState: an app bar, the profile form, a
 * language choice and a create/cancel row. The state is attached with this screen as its host and
 * is detached in the destructor. The state's changed signal drives refresh, which redraws the
 * profile fields and switches the button row according to busy. Create starts handleCreateGuest
 * without waiting, cancel closes the screen with false, and the back control pops it with no
 * result.
 */
#include "createguestscreen.h"

#include "accountsmodule.h"
#include "createguestscreenstate.h"
#include "languagechoices.h"
#include "profileformview.h"

#include <QGridLayout>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <localisation/localisation.h>
#include <widgets/appbar.h>
#include <widgets/choicefield.h>
#include <widgets/connectguarded.h>
#include <widgets/formpage.h>
#include <widgets/navigator.h>

CreateGuestScreen::CreateGuestScreen(Navigator &navigator, QString email, QWidget *parent)
    : AccountsScreen(navigator, parent)
    , m_state(CreateGuestScreenState::create(std::move(email)))
{
    setObjectName(screenName());
    m_state->attach(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Popping directly leaves m_result empty, so open() completes with nothing.
    layout->addWidget(new AppBar([this] { this->navigator().pop(this); }, this));
    QVBoxLayout *column = FormPage::scrollingColumn(this, layout);

    m_profile =
        new ProfileFormView(m_state->form(), true, [this] { m_state->toggleShowPasswords(); });
    column->addWidget(m_profile);
    QList<ChoiceField::Option> options;
    for (const LanguageChoice &choice : LanguageChoices::all())
        options.append({choice.code, choice.label});
    m_language = new ChoiceField(QStringLiteral("language"),
                                 translate(QStringLiteral("selectLanguage")), options, m_profile);
    // This matches the "en" value that the state's constructor puts in the form, so the selector
    // and the form agree before any choice is made.
    m_language->setValue(QStringLiteral("en"));
    m_profile->grid()->addWidget(m_language, m_profile->nextRow(), 0, 1, 2);

    auto *create =
        primaryButton(translate(QStringLiteral("create")), QStringLiteral("createButton"), this);
    auto *cancel =
        primaryButton(translate(QStringLiteral("cancel")), QStringLiteral("cancelButton"), this);
    // Only texts that come from localisation keys are set again; the buttons are captured as raw
    // pointers to children of this widget.
    translateWith([this, create, cancel] {
        m_language->setLabel(translate(QStringLiteral("selectLanguage")));
        create->setText(translate(QStringLiteral("create")));
        cancel->setText(translate(QStringLiteral("cancel")));
    });
    m_actions = FormPage::buttonRow(create, cancel, this);
    column->addWidget(m_actions);
    column->addStretch();

    connectGuarded(m_language, &ChoiceField::chosen, this, [this](const QString &code) {
        m_state->form().setValue(QStringLiteral("language"), code);
    });
    connectGuarded(create, &QPushButton::clicked, this, [this] {
        AccountsModule::spawn(m_state->handleCreateGuest(),
                              QStringLiteral("CreateGuestScreen create"));
    });
    connectGuarded(cancel, &QPushButton::clicked, this, [this] { closeScreen(false); });
    connectGuarded(m_state.get(), &ScreenState::changed, this, &CreateGuestScreen::refresh);
    refresh();
}

CreateGuestScreen::~CreateGuestScreen()
{
    m_state->detach();
}

QCoro::Task<std::optional<bool>> CreateGuestScreen::open(Navigator &navigator, QString email)
{
    auto screen = std::make_unique<CreateGuestScreen>(navigator, email);
    AccountsScreen *shown = screen.get();
    // The wait is set up while the screen surely exists, before the unique_ptr is moved into the
    // navigator.
    auto closed = untilClosed(shown);
    navigator.push(std::move(screen));
    co_return co_await std::move(closed);
}

void CreateGuestScreen::refresh()
{
    m_profile->refresh(m_state->showPasswords());
    // The stacked row shows its second page for as long as the state reports busy, and its first
    // page otherwise.
    m_actions->setCurrentIndex(m_state->busy() ? 1 : 0);
}
