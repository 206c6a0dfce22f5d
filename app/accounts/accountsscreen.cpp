/*
 * Implements the common base of the account screens. Each screen paints the lavender page, reruns
 * its registered translation callbacks on every language change, and carries out ScreenHost
 * requests through the Navigator it was given. closeScreen stores the screen's result before the
 * screen leaves the stack, and the destructor emits that result in the closing signal. ClosedWatch
 * records the signal and reports the screen's destruction, which untilClosed awaits.
 */
#include "accountsscreen.h"

#include "accountsmodule.h"
#include "licensedialog.h"
#include "loginscreen.h"
#include "signupscreen.h"

#include <QCoroSignal>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <dialogs/shortmessage.h>
#include <localisation/localisation.h>
#include <memory>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>
#include <widgets/buttonstyle.h>
#include <widgets/connectguarded.h>
#include <widgets/elidingbutton.h>
#include <widgets/navigator.h>

namespace {

/// Tells when a screen has been deleted, and what it handed back.
class ClosedWatch : public QObject
{
    Q_OBJECT

public:
    explicit ClosedWatch(AccountsScreen *screen)
    {
        // closing is emitted in the AccountsScreen destructor body, which runs before QObject
        // emits destroyed, so m_result already holds the result when closed fires.
        connectGuarded(screen, &AccountsScreen::closing, this,
                       [this](std::optional<bool> result) { m_result = result; });
        connect(screen, &QObject::destroyed, this, &ClosedWatch::closed);
    }
    std::optional<bool> result() const { return m_result; }

signals:
    void closed();

private:
    std::optional<bool> m_result;
};

} // namespace

AccountsScreen::AccountsScreen(Navigator &navigator, QWidget *parent)
    : QWidget(parent)
    , m_navigator(navigator)
{
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, BrandColours::lavender());
    setPalette(page);
    connectGuarded(&Localisation::instance(), &Localisation::languageChanged, this, [this] {
        for (const auto &apply : std::as_const(m_translations))
            apply();
    });
}

void AccountsScreen::translateWith(std::function<void()> apply)
{
    // It runs once at once, so the text is right before any language change.
    apply();
    m_translations.append(std::move(apply));
}

AccountsScreen::~AccountsScreen()
{
    // Listeners receive the result only here, when the screen is actually being deleted, not when
    // it is popped.
    emit closing(m_result);
}

QWidget *AccountsScreen::dialogContext() const
{
    return const_cast<AccountsScreen *>(this);
}

bool AccountsScreen::isShown() const
{
    return m_navigator.contains(this);
}

void AccountsScreen::showShortMessage(const QString &text, std::chrono::milliseconds duration)
{
    ShortMessage::show(this, text, duration);
}

void AccountsScreen::focusField(const QString &field)
{
    if (auto *edit = findChild<QLineEdit *>(field))
        edit->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<bool> AccountsScreen::showLicenseAgreement(QString text)
{
    auto dialog = LicenseDialog::ask(this, text);
    co_return co_await std::move(dialog);
}

void AccountsScreen::replaceWithWorkScreen(const qv::client::AuthUser &user)
{
    // When the factory gives no widget, this screen stays on the stack; createWorkScreen logs that
    // case.
    if (auto work = AccountsModule::createWorkScreen(m_navigator, user))
        m_navigator.replace(this, std::move(work));
}

void AccountsScreen::pushSignUpScreen(const QList<Product> &products)
{
    m_navigator.push(std::make_unique<SignUpScreen>(m_navigator, products));
}

void AccountsScreen::closeScreen(std::optional<bool> result)
{
    // The result is stored before popping, so it is in place whenever the destructor later emits
    // closing.
    m_result = result;
    m_navigator.pop(this);
}

void AccountsScreen::restartAtSignIn()
{
    m_navigator.replaceAll(std::make_unique<LoginScreen>(m_navigator));
}

QCoro::Task<std::optional<bool>> AccountsScreen::untilClosed(AccountsScreen *screen)
{
    // The watch belongs to this coroutine frame and must be connected while the screen still
    // exists. Callers therefore start this wait before handing the screen to the navigator, as
    // open() does.
    const auto watch = std::make_unique<ClosedWatch>(screen);
    co_await qCoro(watch.get(), &ClosedWatch::closed);
    co_return watch->result();
}

QPushButton *AccountsScreen::primaryButton(const QString &text, const QString &name,
                                           QWidget *parent)
{
    auto *button = new ElidingButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(AppFonts::font(AppFonts::regularFamily(), 14));
    button->setStyleSheet(ButtonStyle::sheet(BrandColours::purple(), BrandColours::accentGreen()));
    return button;
}

#include "accountsscreen.moc"
