#pragma once

#include "formrules.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

/// The values and messages of one form, with the rules of its fields in the form's order.
///
/// Values are kept as typed; a field never typed into holds the empty text. Messages appear
/// only when validate() runs (on submission), and stay until the next validate().
class FormModel
{
public:
    FormModel() = default;
    explicit FormModel(QList<FieldRules> rules);

    QString value(const QString &field) const { return m_values.value(field); }
    void setValue(const QString &field, const QString &value) { m_values[field] = value; }
    const FormValues &values() const { return m_values; }

    /// Runs every field's rules and keeps the first failing message of each field. Returns
    /// the first field in error in the form's order, or nothing when the form is valid.
    std::optional<QString> validate();
    /// The message shown under field, or the empty text.
    QString error(const QString &field) const { return m_errors.value(field); }
    bool hasErrors() const { return !m_errors.isEmpty(); }
    QStringList fieldsInError() const;

private:
    QList<FieldRules> m_rules;
    FormValues m_values;
    QHash<QString, QString> m_errors;
};
