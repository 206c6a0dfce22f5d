#pragma once

#include <QList>
#include <QString>

/// The seven languages a user can choose on the account forms, each shown by its own name
/// (fixed texts, the same in every language) and stored as its code.
struct LanguageChoice
{
    QString label;
    QString code;
};

namespace LanguageChoices {
/// "English" en, "Deutsch" de, "française" fr, "Español" es, "简体中文" zh, "日本語" ja,
/// "한국어" ko, in this order.
QList<LanguageChoice> all();
} // namespace LanguageChoices
