/*
 * Builds the account page as two stacked pages, a loading indicator and a scrolling form, and
 * keeps it in step with an AccountScreenState that it creates and attaches to. Edited fields, the
 * language choice and the plan selector write into the state's form, and the buttons start the
 * state's coroutine handlers through AccountsModule::spawn. Each state change and language change
 * runs refresh, which reads the state back into the figures, the password fields, the plan list,
 * the button visibility and the busy indicator.
 */
#include "accountscreen.h"

#include "accountscreenstate.h"
#include "accountsmodule.h"
#include "languagechoices.h"
#include "planselector.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <localisation/localisation.h>
#include <widgets/activityindicator.h>
#include <widgets/appbar.h>
#include <widgets/brandcolours.h>
#include <widgets/choicefield.h>
#include <widgets/connectguarded.h>
#include <widgets/formpage.h>
#include <widgets/formtextfield.h>
#include <widgets/glyphicon.h>
#include <widgets/navigator.h>

AccountScreen::AccountScreen(Navigator &navigator, std::shared_ptr<QVUser> user,
                             QString appDirectory, QWidget *parent)
    : AccountsScreen(navigator, parent)
    , m_state(AccountScreenState::create(std::move(user), std::move(appDirectory)))
{
    setObjectName(screenName());
    // Attached here and detached in the destructor, so the state can tell whether a page is still
    // there when a handler resumes after the page has gone.
    m_state->attach(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    layout->addWidget(m_pages);

    auto *loadingPage = new QWidget(m_pages);
    auto *loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->addWidget(new ActivityIndicator(20, BrandColours::purple(), loadingPage), 0,
                             Qt::AlignCenter);
    m_pages->addWidget(loadingPage);

    auto *formPage = new QWidget(m_pages);
    // The form must be built before the first refresh, which looks up fields, the plan selector
    // and buttons that only buildForm creates.
    buildForm(formPage);
    m_pages->addWidget(formPage);

    connectGuarded(m_state.get(), &ScreenState::changed, this, &AccountScreen::refresh);
    // The account type and payment texts are localisation keys too.
    connectGuarded(&Localisation::instance(), &Localisation::languageChanged, this,
                   &AccountScreen::refresh);
    // Shows the loading page (index 0) and fills the read-only figures from the state's initial
    // values before any data has arrived.
    refresh();
    // The figures are read once the page has been drawn.
    QTimer::singleShot(0, this, [this] {
        AccountsModule::spawn(m_state->load(), QStringLiteral("AccountScreen load"));
    });
}

AccountScreen::~AccountScreen()
{
    // Detaching lets handlers that still hold the state through shared_from_this find no page when
    // they resume.
    m_state->detach();
}

QCoro::Task<> AccountScreen::open(Navigator &navigator, std::shared_ptr<QVUser> user,
                                  QString appDirectory)
{
    // The raw pointer is taken for untilClosed before the unique_ptr is moved into the navigator,
    // which then owns the screen; after the move the unique_ptr is empty.
    auto screen = std::make_unique<AccountScreen>(navigator, std::move(user), appDirectory);
    // The wait is set up before push, so a close that happens during or right after the push is
    // not missed.
    auto closed = untilClosed(screen.get());
    navigator.push(std::move(screen));
    co_await std::move(closed);
}

FormTextField *AccountScreen::field(const QString &name) const
{
    return m_fields.value(name);
}

QPushButton *AccountScreen::button(const QString &name) const
{
    // Finds the button by object name among all descendants, so it works for buttons built inside
    // nested widgets; it returns null for an unknown name.
    return findChild<QPushButton *>(name);
}

// The field name is also its key in the state's form and in m_fields, and labelKey is a
// localisation key. Editable fields start from the form's value and copy each edit back into the
// form; read-only ones get a lock icon and are filled only by refresh.
FormTextField *AccountScreen::addField(QWidget *parent, const QString &name,
                                       const QString &labelKey, bool editable)
{
    auto *field = new FormTextField(name, translate(labelKey), parent);
    m_fields.insert(name, field);
    // The lambda holds labelKey by value, so it can set the label again from the current language
    // after addField has returned.
    translateWith([field, labelKey] { field->setLabel(translate(labelKey)); });
    if (editable) {
        field->setTrailingIcon(GlyphIcon::make(GlyphIcon::pen, AppFonts::IconStyle::Solid,
                                               BrandColours::purple(), 16));
        field->setText(m_state->form().value(name));
        connectGuarded(field, &FormTextField::edited, this,
                       [this, name](const QString &text) { m_state->form().setValue(name, text); });
    } else {
        field->setReadOnly(true);
        field->setTrailingIcon(GlyphIcon::make(GlyphIcon::lock, AppFonts::IconStyle::Solid,
                                               BrandColours::cancelGrey(), 16));
    }
    return field;
}

void AccountScreen::buildForm(QWidget *page)
{
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    // The app bar's back action pops this screen off the navigator.
    pageLayout->addWidget(new AppBar([this] { navigator().pop(this); }, page));
    QVBoxLayout *column = FormPage::scrollingColumn(page, pageLayout);
    // The fields are parented to the scrolling column's own widget, so they scroll with it.
    QWidget *content = column->parentWidget();

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(12);
    column->addLayout(grid);
    grid->addWidget(
        addField(content, QStringLiteral("first_name"), QStringLiteral("firstName"), true), 0, 0);
    grid->addWidget(
        addField(content, QStringLiteral("last_name"), QStringLiteral("lastName"), true), 0, 1);
    grid->addWidget(addField(content, QStringLiteral("company"), QStringLiteral("company"), true),
                    0, 2);
    grid->addWidget(
        addField(content, QStringLiteral("telephone"), QStringLiteral("telephone"), true), 1, 0);
    grid->addWidget(addField(content, QStringLiteral("country"), QStringLiteral("country"), true),
                    1, 1);
    // Read-only figures have their text set in refresh from the loaded state, not from the form.
    grid->addWidget(
        addField(content, QStringLiteral("case_numbers"), QStringLiteral("casesCreated"), false), 1,
        2);
    FormTextField *email =
        addField(content, QStringLiteral("email"), QStringLiteral("email"), false);
    // The e-mail comes from the user record and is not part of the form, so it is never saved by
    // the profile update.
    email->setText(m_state->aUser().email);
    grid->addWidget(email, 2, 0);
    const auto toggle = [this] {
        m_state->toggleShowPasswords();
    };
    FormTextField *password = new FormTextField(QStringLiteral("password"),
                                                translate(QStringLiteral("newPassword")), content);
    FormTextField *confirm = new FormTextField(
        QStringLiteral("confirm_password"), translate(QStringLiteral("confirmPassword")), content);
    translateWith([password, confirm] {
        password->setLabel(translate(QStringLiteral("newPassword")));
        confirm->setLabel(translate(QStringLiteral("confirmPassword")));
    });
    // The two password fields are built here rather than through addField. They start with an
    // empty icon whose action toggles visibility; refresh then sets the eye or crossed-eye icon
    // from the state.
    for (FormTextField *secret : {password, confirm}) {
        // Stored under the field's own name, which refresh then looks up as "password" and
        // "confirm_password".
        m_fields.insert(secret->field(), secret);
        secret->setTrailingIcon(QIcon(), toggle);
        connectGuarded(secret, &FormTextField::edited, this, [this, secret](const QString &text) {
            m_state->form().setValue(secret->field(), text);
        });
    }
    grid->addWidget(password, 2, 1);
    grid->addWidget(confirm, 2, 2);

    QList<ChoiceField::Option> options;
    // Each option pairs a language code, which is the value stored in the form, with its display
    // label.
    for (const LanguageChoice &choice : LanguageChoices::all())
        options.append({choice.code, choice.label});
    m_language = new ChoiceField(QStringLiteral("language"),
                                 translate(QStringLiteral("selectLanguage")), options, content);
    // An empty stored language is passed as it stands; the profile update turns an empty choice
    // into "en" when saving.
    m_language->setValue(m_state->form().value(QStringLiteral("language")));
    translateWith([this] { m_language->setLabel(translate(QStringLiteral("selectLanguage"))); });
    connectGuarded(m_language, &ChoiceField::chosen, this, [this](const QString &code) {
        m_state->form().setValue(QStringLiteral("language"), code);
    });
    grid->addWidget(m_language, 3, 0, 1, 3);

    auto *update = primaryButton(translate(QStringLiteral("updateProfile")),
                                 QStringLiteral("updateProfileButton"), content);
    translateWith([update] { update->setText(translate(QStringLiteral("updateProfile"))); });
    connectGuarded(update, &QPushButton::clicked, this, [this] {
        AccountsModule::spawn(m_state->handleUpdateProfile(),
                              QStringLiteral("AccountScreen update profile"));
    });
    grid->addWidget(update, 4, 0, 1, 3, Qt::AlignHCenter);

    grid->addWidget(
        addField(content, QStringLiteral("guest"), QStringLiteral("accountType"), false), 5, 0);
    FormTextField *storage =
        addField(content, QStringLiteral("used_storage"), QStringLiteral("usedStorage"), false);
    storage->setTrailingIcon(
        GlyphIcon::make(GlyphIcon::info, AppFonts::IconStyle::Solid, BrandColours::purple(), 16));
    translateWith([storage] {
        storage->trailingAction()->setToolTip(translate(QStringLiteral("storageInformation")));
        storage->edit()->setToolTip(translate(QStringLiteral("storageInformation")));
    });
    storage->setStyleSheet(
        QStringLiteral("QToolTip { background: %1; color: %2; }")
            .arg(BrandColours::purple().name(), BrandColours::accentGreen().name()));
    grid->addWidget(storage, 5, 1);
    grid->addWidget(
        addField(content, QStringLiteral("payment"), QStringLiteral("paymentStatus"), false), 5, 2);

    // The selector starts from the form's "products" value and whatever products the state holds
    // at this point, which is before load has run; refresh passes it the loaded list later.
    m_plan = new PlanSelector(QStringLiteral("Select a Subscription:"),
                              m_state->form().value(QStringLiteral("products")),
                              m_state->products(), content);
    connectGuarded(m_plan, &PlanSelector::changed, this,
                   [this](const QString &priceId) { m_state->selectPlan(priceId); });
    grid->addWidget(m_plan, 6, 0, 1, 3);

    m_subscriptionActions = new QStackedWidget(content);
    m_subscriptionActions->setObjectName(QStringLiteral("subscriptionActions"));
    auto *buttons = new QWidget(m_subscriptionActions);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    // Each row pairs a localisation key with the state handler its button runs. The key also names
    // the button, so refresh can find it as key plus "Button".
    const struct
    {
        const char *key;
        QCoro::Task<> (AccountScreenState::*handler)();
    } actions[] = {
        {"upgradeSubscription", &AccountScreenState::handleUpgradeSubscription},
        {"changeSubscription", &AccountScreenState::handleChangeSubscription},
        {"updatePaymentInfo", &AccountScreenState::handleUpdatePaymentInfo},
        {"cancelSubscription", &AccountScreenState::handleCancelSubscription},
    };
    row->addStretch();
    for (const auto &action : actions) {
        const QString key = QLatin1String(action.key);
        // The second argument is the name that button() later searches for, for example
        // "cancelSubscriptionButton".
        auto *button = primaryButton(translate(key), key + QStringLiteral("Button"), buttons);
        translateWith([button, key] { button->setText(translate(key)); });
        // The member pointer is captured by value, and the handler is called on the state through
        // it; the key labels the spawned task, as in "AccountScreen cancelSubscription".
        connectGuarded(button, &QPushButton::clicked, this, [this, handler = action.handler, key] {
            AccountsModule::spawn(((*m_state).*handler)(), QStringLiteral("AccountScreen ") + key);
        });
        row->addWidget(button);
    }
    row->addStretch();
    m_subscriptionActions->addWidget(buttons);
    auto *busyPage = new QWidget(m_subscriptionActions);
    auto *busyRow = new QHBoxLayout(busyPage);
    busyRow->addWidget(new ActivityIndicator(20, BrandColours::purple(), busyPage), 0,
                       Qt::AlignCenter);
    m_subscriptionActions->addWidget(busyPage);
    // Page 0 holds the buttons and page 1 the busy indicator; refresh picks the page from busy().
    m_subscriptionActions->setFixedHeight(56);
    grid->addWidget(m_subscriptionActions, 7, 0, 1, 3);
    column->addStretch();
}

// Runs on every state change and every language change, so each step recomputes its value from the
// state rather than relying on what was shown before.
void AccountScreen::refresh()
{
    const AccountScreenState &state = *m_state;
    // Page 0 is the loading indicator and page 1 the form.
    m_pages->setCurrentIndex(state.loading() ? 0 : 1);
    m_fields.value(QStringLiteral("case_numbers"))->setText(state.casesText());
    m_fields.value(QStringLiteral("guest"))->setText(state.accountTypeText());
    m_fields.value(QStringLiteral("used_storage"))->setText(state.usedStorageText());
    const PaymentStatusText payment = state.paymentText();
    FormTextField *paymentField = m_fields.value(QStringLiteral("payment"));
    // The payment status arrives as a localisation key and a colour; the key is translated here,
    // so a language change updates the text.
    paymentField->setText(translate(payment.key));
    paymentField->setTextColour(payment.colour);

    const QIcon eye =
        GlyphIcon::make(state.showPasswords() ? GlyphIcon::eye : GlyphIcon::crossedEye,
                        AppFonts::IconStyle::Solid, BrandColours::purple(), 16);
    // Both password fields share one visibility flag and one icon: an open eye while the passwords
    // are shown, a crossed eye otherwise.
    for (const char *name : {"password", "confirm_password"}) {
        FormTextField *secret = m_fields.value(QLatin1String(name));
        secret->setHidden(!state.showPasswords());
        secret->setTrailingIcon(eye);
    }

    m_plan->setProducts(state.products());
    // The products are set before the value, so the value can refer to a plan that has just been
    // loaded.
    m_plan->setValue(state.form().value(QStringLiteral("products")));

    // Guests see only the upgrade button, and members see only the change, payment and cancel
    // buttons, so exactly one of these two sets is visible.
    const bool guest = state.aUser().guest;
    button(QStringLiteral("upgradeSubscriptionButton"))->setVisible(guest);
    for (const char *name :
         {"changeSubscriptionButton", "updatePaymentInfoButton", "cancelSubscriptionButton"})
        button(QLatin1String(name))->setVisible(!guest);
    m_subscriptionActions->setCurrentIndex(state.busy() ? 1 : 0);
}
