#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

/// The settings of the localisation wrapper around the application root: the supported
/// languages, the folder of their translation files, the fallback and the start rule.
class LocalisationSettings
{
public:
    /// "en", "de", "fr", "es", "ko", "ja", "zh", in this order.
    static QStringList supportedLanguages();
    static bool isSupported(const QString &code);
    /// "assets/language"; the file of a language is its code followed by ".json".
    static QString translationFolder();
    static QString translationAsset(const QString &code);
    /// "en": the language of a key that the current language lacks.
    static QString fallbackLanguage();

    /// The language to start in: the saved one when it is supported, else the device's
    /// language when its language code is one of the supported ones, else the fallback.
    static QString startLanguage(const std::optional<QString> &saved, const QLocale &device);
};
