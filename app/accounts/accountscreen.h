#pragma once

#include "accountsscreen.h"

#include <db_schema/qvuser.h>
#include <memory>

class AccountScreenState;
class ChoiceField;
class FormTextField;
class PlanSelector;
class QPushButton;
class QStackedWidget;

/// The account page: the profile, the password change, the account type, storage, case and
/// payment figures, and the subscription buttons. Pushed by the workspace with its own user
/// record object, which the page edits in place.
class AccountScreen : public AccountsScreen
{
    Q_OBJECT

public:
    /// The figures are loaded after the first frame; until then only an indicator shows.
    AccountScreen(Navigator &navigator, std::shared_ptr<QVUser> user, QString appDirectory,
                  QWidget *parent = nullptr);
    ~AccountScreen() override;

    /// Pushes the page and completes when it has closed (the workspace then re-reads the
    /// user record).
    static QCoro::Task<> open(Navigator &navigator, std::shared_ptr<QVUser> user,
                              QString appDirectory);

    static QString screenName() { return QStringLiteral("AccountScreen"); }
    AccountScreenState &state() const { return *m_state; }
    FormTextField *field(const QString &name) const;
    ChoiceField *language() const { return m_language; }
    PlanSelector *planSelector() const { return m_plan; }
    /// The loading indicator (page 0) or the form (page 1).
    QStackedWidget *pages() const { return m_pages; }
    /// The subscription buttons (page 0) or the indicator while busy (page 1).
    QStackedWidget *subscriptionActions() const { return m_subscriptionActions; }
    QPushButton *button(const QString &name) const;

private:
    void buildForm(QWidget *page);
    FormTextField *addField(QWidget *parent, const QString &name, const QString &labelKey,
                            bool editable);
    void refresh();

    std::shared_ptr<AccountScreenState> m_state;
    QStackedWidget *m_pages;
    QHash<QString, FormTextField *> m_fields;
    ChoiceField *m_language = nullptr;
    PlanSelector *m_plan = nullptr;
    QStackedWidget *m_subscriptionActions = nullptr;
};
