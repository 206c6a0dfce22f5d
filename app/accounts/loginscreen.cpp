/*
 * Builds the sign-in screen's widgets and wires them to a LoginScreenState, which holds the form
 * values, messages, password visibility and busy flag. Edits flow one way into the state's form,
 * and button clicks start the state's coroutines through AccountsModule::spawn. Every changed()
 * signal from the state leads to refresh(), which copies messages, password visibility, password
 * text and the busy page back into the widgets. The state is attached in the constructor and
 * detached in the destructor.
 */
#include "loginscreen.h"

#include "accountsmodule.h"
#include "loginscreenstate.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <localisation/localisation.h>
#include <widgets/activityindicator.h>
#include <widgets/appbar.h>
#include <widgets/brandcolours.h>
#include <widgets/connectguarded.h>
#include <widgets/formtextfield.h>
#include <widgets/glyphicon.h>

LoginScreen::LoginScreen(Navigator &navigator, QWidget *parent)
    : AccountsScreen(navigator, parent)
    , m_state(LoginScreenState::create())
{
    setObjectName(screenName());
    m_state->attach(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBar({}, this));

    auto *form = new QWidget(this);
    form->setObjectName(QStringLiteral("signInForm"));
    form->setMaximumWidth(520);
    // The form keeps its own height at any window size; the space around it grows.
    form->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(form);
    column->setSpacing(16);

    m_email = new FormTextField(QStringLiteral("email"), translate(QStringLiteral("email")), form);
    m_email->setTrailingIcon(
        GlyphIcon::make(GlyphIcon::pen, AppFonts::IconStyle::Solid, BrandColours::purple(), 16));
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_password = new FormTextField(QStringLiteral("password"),
                                   translate(QStringLiteral("newPassword")), form);
    // The icon starts empty and refresh() sets the eye or crossed eye on each change; the click
    // only flips the state's flag.
    m_password->setTrailingIcon(QIcon(), [this] { m_state->toggleShowPassword(); });
    // The lambda re-sets both field labels from translate(); the button texts below are fixed and
    // not part of it.
    translateWith([this] {
        m_email->setLabel(translate(QStringLiteral("email")));
        m_password->setLabel(translate(QStringLiteral("newPassword")));
    });
    column->addWidget(m_email);
    column->addWidget(m_password);

    // Page 0 holds the three buttons and page 1 the activity indicator; refresh() picks between
    // them by busy, so the buttons are hidden while a request runs.
    m_actions = new QStackedWidget(form);
    m_actions->setObjectName(QStringLiteral("actions"));
    auto *buttons = new QWidget(m_actions);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    auto *signIn =
        primaryButton(QStringLiteral("Sign in"), QStringLiteral("signInButton"), buttons);
    auto *signUp =
        primaryButton(QStringLiteral("Sign up"), QStringLiteral("signUpButton"), buttons);
    auto *forgot = primaryButton(QStringLiteral("Forgot password"),
                                 QStringLiteral("forgotPasswordButton"), buttons);
    row->addStretch();
    row->addWidget(signIn);
    row->addStretch();
    row->addWidget(signUp);
    row->addStretch();
    row->addWidget(forgot);
    row->addStretch();
    m_actions->addWidget(buttons);
    auto *busyPage = new QWidget(m_actions);
    auto *busyRow = new QHBoxLayout(busyPage);
    busyRow->addWidget(new ActivityIndicator(20, BrandColours::purple(), busyPage), 0,
                       Qt::AlignCenter);
    m_actions->addWidget(busyPage);
    // The fixed height keeps the form from jumping when the pages swap.
    m_actions->setFixedHeight(56);
    column->addWidget(m_actions);

    layout->addStretch();
    layout->addWidget(form, 0, Qt::AlignHCenter);
    layout->addStretch();

    // The field names held by the widgets, "email" and "password", are the keys that the state's
    // FormModel rules use.
    connectGuarded(m_email, &FormTextField::edited, this, [this](const QString &text) {
        m_state->form().setValue(m_email->field(), text);
    });
    connectGuarded(m_password, &FormTextField::edited, this, [this](const QString &text) {
        m_state->form().setValue(m_password->field(), text);
    });
    connectGuarded(signIn, &QPushButton::clicked, this, [this] { login(); });
    connectGuarded(signUp, &QPushButton::clicked, this, [this] {
        AccountsModule::spawn(m_state->handleSignUp(), QStringLiteral("LoginScreen sign-up"));
    });
    connectGuarded(forgot, &QPushButton::clicked, this, [this] {
        AccountsModule::spawn(m_state->handleForgotPassword(),
                              QStringLiteral("LoginScreen forgot password"));
    });
    // Each state change redraws the screen from the state; the widgets keep no copy of their own.
    connectGuarded(m_state.get(), &ScreenState::changed, this, &LoginScreen::refresh);
    // Keys that the focused widget leaves alone reach the form: Enter anywhere in it (a field,
    // a button) signs in.
    m_form = form;
    form->installEventFilter(this);
    // The password edit is watched for focus so that entering it clears the password.
    m_password->edit()->installEventFilter(this);
    refresh();
}

LoginScreen::~LoginScreen()
{
    m_state->detach();
}

bool LoginScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched == m_form) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only the main Enter key; the keypad's Enter and repeats do nothing.
        if (key->key() == Qt::Key_Return && !key->isAutoRepeat() &&
            !(key->modifiers() & Qt::KeypadModifier)) {
            login();
            // Returning true consumes the Return press so it is not handled again further up.
            return true;
        }
    } else if (event->type() == QEvent::FocusIn && watched == m_password->edit()) {
        // Each time the password field gains focus, both the shown text and the model value are
        // emptied, so a password is retyped rather than edited.
        m_password->setText(QString());
        m_state->form().setValue(m_password->field(), QString());
    }
    return AccountsScreen::eventFilter(watched, event);
}

void LoginScreen::login()
{
    // spawn returns before sign-in finishes; the state reports its progress through changed().
    AccountsModule::spawn(m_state->handleLogin(), QStringLiteral("LoginScreen sign-in"));
}

void LoginScreen::refresh()
{
    const LoginScreenState &state = *m_state;
    m_email->setError(state.form().error(m_email->field()));
    m_password->setError(state.form().error(m_password->field()));
    m_password->setHidden(!state.showPassword());
    m_password->setTrailingIcon(
        GlyphIcon::make(state.showPassword() ? GlyphIcon::eye : GlyphIcon::crossedEye,
                        AppFonts::IconStyle::Solid, BrandColours::purple(), 16));
    // The password text is rewritten from the model on every refresh, which also shows the value
    // emptied on focus.
    m_password->setText(state.form().value(m_password->field()));
    // Index 1 is the activity page, added second in the constructor.
    m_actions->setCurrentIndex(state.busy() ? 1 : 0);
}
