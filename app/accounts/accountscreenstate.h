#pragma once

#include "customeridwait.h"
#include "formmodel.h"
#include "paymentstatustext.h"

#include <QCoroTask>
#include <QList>
#include <db_schema/qvuser.h>
#include <db_services/filesize.h>
#include <db_services/payments/product.h>
#include <db_services/qvuserinfo.h>
#include <memory>
#include <widgets/screenstate.h>

/// The account page: the profile form, the storage and payment figures, and the
/// subscription handlers.
///
/// aUser is the workspace's own record object, shared with it: changes made here are seen
/// by the workspace at once, saved or not.
class AccountScreenState : public ScreenState,
                           public std::enable_shared_from_this<AccountScreenState>
{
    Q_OBJECT

public:
    static std::shared_ptr<AccountScreenState> create(std::shared_ptr<QVUser> user,
                                                      QString appDirectory);

    QVUser &aUser() { return *m_user; }
    const QVUser &aUser() const { return *m_user; }
    QString appDirectory() const { return m_appDirectory; }

    bool loading() const { return m_loading; }
    bool showPasswords() const { return m_showPasswords; }
    void toggleShowPasswords();
    const QVUserInfo &userInfo() const { return m_userInfo; }
    const FileSize &usedStorage() const { return m_usedStorage; }
    const QList<Product> &products() const { return m_products; }
    FormModel &form() { return m_form; }
    const FormModel &form() const { return m_form; }

    /// The read-only texts of the page.
    QString casesText() const;
    QString usedStorageText() const;
    QString accountTypeText() const;
    PaymentStatusText paymentText() const
    {
        return PaymentStatusText::forStatus(m_user->paymentStatus);
    }

    /// Copies a plan choice into the form (the handlers read it from there) and redraws.
    void selectPlan(const QString &priceId);
    /// The plan selector's start value: the user's price id, or the first product's first
    /// price id when the user has none ("-"); empty when there is neither.
    QString initialPlan() const;

    /// Replaces the pause between customer lookups of an upgrade.
    void setPause(CustomerIdWait::Pause pause) { m_pause = std::move(pause); }

    /// Reads the products, the user's storage and case count; then shows the form.
    QCoro::Task<> load();

    QCoro::Task<> handleUpdateProfile();
    QCoro::Task<> handleUpgradeSubscription();
    QCoro::Task<> handleChangeSubscription();
    QCoro::Task<> handleUpdatePaymentInfo();
    QCoro::Task<> handleCancelSubscription();

private:
    AccountScreenState(std::shared_ptr<QVUser> user, QString appDirectory);
    QString formValue(const QString &field) const { return m_form.value(field); }

    std::shared_ptr<QVUser> m_user;
    QString m_appDirectory;
    bool m_loading = true;
    bool m_showPasswords = false;
    QVUserInfo m_userInfo{-1, 0};
    FileSize m_usedStorage{0.0, QString()};
    QList<Product> m_products;
    FormModel m_form;
    CustomerIdWait::Pause m_pause = CustomerIdWait::systemPause();
};
