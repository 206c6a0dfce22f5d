#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

/// The values of a form by field name, as typed.
using FormValues = QHash<QString, QString>;

/// One check of a form field: nothing when the value passes, else the message shown under the
/// field. form gives the other fields' current values (for the confirmation).
using FieldRule =
    std::function<std::optional<QString>(const QString &value, const FormValues &form)>;

/// The rules of one field, checked in order; the first failing one gives the message.
struct FieldRules
{
    QString field;
    QList<FieldRule> rules;
};

/// The checks of the account forms and their fixed English messages, the same in every
/// language. Lengths count UTF-16 code units of the value as typed; only the emptiness test
/// looks at the value without its surrounding white space.
namespace FormRules {

QString requiredMessage();
QString minimumLengthMessage(int minimum);
QString maximumLengthMessage(int maximum);
QString emailMessage();
QString confirmationMessage();

/// A missing value, or one of white space only.
bool isBlank(const QString &value);

FieldRule required();
FieldRule minimumLength(int minimum);
FieldRule maximumLength(int maximum);
/// Only a value that is not blank is checked.
FieldRule optionalMaximumLength(int maximum);
/// The address syntax, applied to the lower-cased value as typed.
FieldRule email();
/// Equal to the current value of the field named other.
FieldRule sameAs(const QString &other);

/// Required, 2 to 30 characters (names and country).
QList<FieldRule> name();
/// Optional, at most 30 characters (company and telephone).
QList<FieldRule> optionalShortText();
QList<FieldRule> requiredEmail();
/// Required, at least minimum characters.
QList<FieldRule> password(int minimum = 6);

} // namespace FormRules
