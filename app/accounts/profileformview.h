#pragma once

#include <QHash>
#include <QWidget>
#include <functional>

class FormModel;
class FormTextField;
class QGridLayout;

/// The rows that the sign-up and guest forms share: first and last name, company and
/// telephone, e-mail and country, password and confirmation, two fields a row. Typing goes
/// straight into the form model; refresh() shows its messages.
class ProfileFormView : public QWidget
{
    Q_OBJECT

public:
    /// form must outlive the view. With a read-only e-mail the field carries a grey lock.
    ProfileFormView(FormModel &form, bool emailReadOnly, std::function<void()> togglePasswords,
                    QWidget *parent = nullptr);

    FormTextField *field(const QString &name) const { return m_fields.value(name); }
    QGridLayout *grid() const { return m_grid; }
    /// The next free row of the grid, for the rows a form adds.
    int nextRow() const { return 4; }

    void refresh(bool showPasswords);

private:
    FormTextField *add(const QString &name, const QString &labelKey, int row, int column);

    FormModel &m_form;
    QGridLayout *m_grid;
    QHash<QString, FormTextField *> m_fields;
};
