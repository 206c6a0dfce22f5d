#pragma once

#include "customeridwait.h"
#include "formmodel.h"

#include <QCoroTask>
#include <QList>
#include <db_services/payments/product.h>
#include <memory>
#include <optional>
#include <widgets/screenstate.h>

/// The registration form and its handler: licence, validation, account creation, the wait
/// for the payment customer, the checkout for a full member, the verification mail and the
/// user record.
class SignUpScreenState : public ScreenState, public std::enable_shared_from_this<SignUpScreenState>
{
    Q_OBJECT

public:
    /// Starts reading the licence (not awaited).
    static std::shared_ptr<SignUpScreenState> create(QList<Product> products);

    const QList<Product> &products() const { return m_products; }
    FormModel &form() { return m_form; }
    const FormModel &form() const { return m_form; }

    bool showPasswords() const { return m_showPasswords; }
    void toggleShowPasswords();
    QString selectedAccountType() const { return m_selectedAccountType; }
    /// Copies the account-type choice ("Full" or "Guest") and redraws.
    void selectAccountType(const QString &type);
    QString selectedPlan() const { return m_selectedPlan; }
    /// Copies a plan choice; ignored while the account type is "Guest".
    void selectPlan(const QString &priceId);
    QString licenseText() const { return m_licenseText; }
    /// The customer id found in the last wait: empty before, nothing after a wait that found
    /// nothing.
    const std::optional<QString> &paymentCustomerId() const { return m_paymentCustomerId; }

    /// Replaces the pause between customer lookups (tests inject short ones).
    void setPause(CustomerIdWait::Pause pause) { m_pause = std::move(pause); }

    QCoro::Task<> loadLicense();
    QCoro::Task<bool> showLicenseAgreement();
    QCoro::Task<> handleSignUp();

    /// unopenedPage: the checkout page's address when the browser could not be given it.
    static QString fullMemberSuccessText(const QString &unopenedPage = {});
    static QString guestSuccessText();
    static QString failedSignUpText();

private:
    explicit SignUpScreenState(QList<Product> products);
    QCoro::Task<> register_(FormValues values);

    QList<Product> m_products;
    FormModel m_form;
    bool m_showPasswords = false;
    QString m_selectedAccountType = QStringLiteral("Full");
    QString m_selectedPlan;
    QString m_licenseText = QStringLiteral("Loading...");
    std::optional<QString> m_paymentCustomerId = QString();
    CustomerIdWait::Pause m_pause = CustomerIdWait::systemPause();
};
