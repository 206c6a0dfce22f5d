#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>
#include <widgets/screenhost.h>

class Navigator;
class QPushButton;

/// What the four account screens share as widgets: the lavender page, the ScreenHost over the
/// navigation stack, and the result a closed page hands back.
class AccountsScreen : public QWidget, public ScreenHost
{
    Q_OBJECT

public:
    AccountsScreen(Navigator &navigator, QWidget *parent = nullptr);

    QWidget *dialogContext() const override;
    bool isShown() const override;
    void showShortMessage(const QString &text, std::chrono::milliseconds duration) override;
    void focusField(const QString &field) override;
    QCoro::Task<bool> showLicenseAgreement(QString text) override;
    void replaceWithWorkScreen(const qv::client::AuthUser &user) override;
    void pushSignUpScreen(const QList<Product> &products) override;
    void closeScreen(std::optional<bool> result) override;
    void restartAtSignIn() override;

    /// What closeScreen() handed back; nothing for a page closed by its back control.
    std::optional<bool> result() const { return m_result; }
    Navigator &navigator() const { return m_navigator; }

    /// Completes once screen has been deleted (after it left the stack); screen's result at
    /// that moment is given.
    static QCoro::Task<std::optional<bool>> untilClosed(AccountsScreen *screen);

    /// Runs apply now and again whenever the UI language changes, for texts of localisation
    /// keys.
    void translateWith(std::function<void()> apply);

    /// A button of the raised look (brand purple, accent green text, rounded corners) whose
    /// text ends in an ellipsis when it does not fit.
    static QPushButton *primaryButton(const QString &text, const QString &name, QWidget *parent);

signals:
    /// The page is going away, with its result.
    void closing(std::optional<bool> result);

protected:
    ~AccountsScreen() override;

private:
    Navigator &m_navigator;
    QList<std::function<void()>> m_translations;
    std::optional<bool> m_result;
};
