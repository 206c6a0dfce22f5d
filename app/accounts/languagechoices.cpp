/*
 * Returns the fixed list in display order; each entry pairs the label shown to the user with the
 * code that is stored.
 */
#include "languagechoices.h"

QList<LanguageChoice> LanguageChoices::all()
{
    return {
        {QStringLiteral("English"), QStringLiteral("en")},
        {QStringLiteral("Deutsch"), QStringLiteral("de")},
        {QStringLiteral("française"), QStringLiteral("fr")},
        {QStringLiteral("Español"), QStringLiteral("es")},
        {QStringLiteral("简体中文"), QStringLiteral("zh")},
        {QStringLiteral("日本語"), QStringLiteral("ja")},
        {QStringLiteral("한국어"), QStringLiteral("ko")},
    };
}
