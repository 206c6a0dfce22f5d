/*
 * Builds each field check as a closure that captures its limit or the other field's name and
 * returns nothing on success or the fixed message on failure. The bundles at the end fix the order
 * in which a field's checks run, with required() first wherever it appears.
 */
#include "formrules.h"

#include "emailsyntax.h"

namespace FormRules {

QString requiredMessage()
{
    return QStringLiteral("This field cannot be empty.");
}

QString minimumLengthMessage(int minimum)
{
    return QStringLiteral("Value must have a length greater than or equal to ") +
           QString::number(minimum) + QLatin1Char('.');
}

QString maximumLengthMessage(int maximum)
{
    return QStringLiteral("Value must have a length less than or equal to ") +
           QString::number(maximum) + QLatin1Char('.');
}

QString emailMessage()
{
    return QStringLiteral("This field requires a valid email address.");
}

QString confirmationMessage()
{
    return QStringLiteral("Passwords do not match");
}

bool isBlank(const QString &value)
{
    // A value of spaces only counts as blank, though the length rules still count those spaces.
    return value.trimmed().isEmpty();
}

FieldRule required()
{
    return [](const QString &value, const FormValues &) -> std::optional<QString> {
        if (isBlank(value))
            return requiredMessage();
        return std::nullopt;
    };
}

FieldRule minimumLength(int minimum)
{
    return [minimum](const QString &value, const FormValues &) -> std::optional<QString> {
        // Example: minimumLength(2) on "a" gives size 1 < 2, so the message ends "greater than or
        // equal to 2.".
        if (value.size() < minimum)
            return minimumLengthMessage(minimum);
        return std::nullopt;
    };
}

FieldRule maximumLength(int maximum)
{
    return [maximum](const QString &value, const FormValues &) -> std::optional<QString> {
        if (value.size() > maximum)
            return maximumLengthMessage(maximum);
        return std::nullopt;
    };
}

FieldRule optionalMaximumLength(int maximum)
{
    return [maximum](const QString &value, const FormValues &) -> std::optional<QString> {
        // A blank value passes even when it is longer than maximum, e.g. 40 spaces with maximum
        // 30.
        if (!isBlank(value) && value.size() > maximum)
            return maximumLengthMessage(maximum);
        return std::nullopt;
    };
}

FieldRule email()
{
    return [](const QString &value, const FormValues &) -> std::optional<QString> {
        // Lower-casing means upper-case letters alone never make an address fail; surrounding
        // white space is passed on as typed.
        if (!EmailSyntax::isValid(value.toLower()))
            return emailMessage();
        return std::nullopt;
    };
}

FieldRule sameAs(const QString &other)
{
    return [other](const QString &value, const FormValues &form) -> std::optional<QString> {
        // Compares the exact texts, so one trailing space makes the confirmation fail; an absent
        // other field reads as the empty text.
        if (value != form.value(other))
            return confirmationMessage();
        return std::nullopt;
    };
}

QList<FieldRule> name()
{
    return {required(), minimumLength(2), maximumLength(30)};
}

QList<FieldRule> optionalShortText()
{
    return {optionalMaximumLength(30)};
}

QList<FieldRule> requiredEmail()
{
    return {required(), email()};
}

QList<FieldRule> password(int minimum)
{
    return {required(), minimumLength(minimum)};
}

} // namespace FormRules
