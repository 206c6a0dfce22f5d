/*
 * Runs each field's rules in the form's order, keeping one message per failing field, and lists
 * the fields in error in that order rather than the hash's.
 */
#include "formmodel.h"

FormModel::FormModel(QList<FieldRules> rules)
    : m_rules(std::move(rules))
{}

std::optional<QString> FormModel::validate()
{
    m_errors.clear();
    std::optional<QString> first;
    for (const FieldRules &field : m_rules) {
        const QString value = m_values.value(field.field);
        for (const FieldRule &rule : field.rules) {
            if (const auto message = rule(value, m_values)) {
                m_errors.insert(field.field, *message);
                if (!first)
                    first = field.field;
                // Later rules of this field are skipped, so a blank required field never also
                // shows a length message.
                break;
            }
        }
    }
    return first;
}

QStringList FormModel::fieldsInError() const
{
    QStringList fields;
    for (const FieldRules &field : m_rules)
        if (m_errors.contains(field.field))
            fields.append(field.field);
    return fields;
}
