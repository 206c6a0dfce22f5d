/*
 * Fixes the localisation rules in code: the seven supported codes, the translation file of each
 * code under "assets/language", English as the fallback, and the start rule. That rule prefers a
 * supported saved code, then the device's language code, then English.
 */
#include "localisationsettings.h"

QStringList LocalisationSettings::supportedLanguages()
{
    return {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("es"),
            QStringLiteral("ko"), QStringLiteral("ja"), QStringLiteral("zh")};
}

bool LocalisationSettings::isSupported(const QString &code)
{
    return supportedLanguages().contains(code);
}

QString LocalisationSettings::translationFolder()
{
    return QStringLiteral("assets/language");
}

QString LocalisationSettings::translationAsset(const QString &code)
{
    // Example: "de" gives "assets/language/de.json"; the code is not checked here.
    return translationFolder() + QLatin1Char('/') + code + QStringLiteral(".json");
}

QString LocalisationSettings::fallbackLanguage()
{
    return QStringLiteral("en");
}

QString LocalisationSettings::startLanguage(const std::optional<QString> &saved,
                                            const QLocale &device)
{
    // A saved code that is no longer supported is passed over in favour of the device language.
    if (saved && isSupported(*saved))
        return *saved;
    // Compared by language code only: a device set to "de_AT" or "zh_TW" still matches.
    const QString deviceCode = QLocale::languageToCode(device.language());
    if (isSupported(deviceCode))
        return deviceCode;
    return fallbackLanguage();
}
