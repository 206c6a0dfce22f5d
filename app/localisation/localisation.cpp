/*
 * Holds the process-wide text tables: m_texts for the current language and m_fallback for English,
 * both read from JSON assets. initialise() reads the fallback first, then load() fills the current
 * table, reusing the fallback table when the code is English. translate() tries the current table,
 * then the fallback, and otherwise returns the key. setLanguage() reloads, saves through the kept
 * store and emits languageChanged(); load() also swaps the toolkit's own QTranslator for the new
 * locale.
 */
#include "localisation.h"

#include "assets.h"
#include "localisationsettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

namespace {
Q_LOGGING_CATEGORY(lcLocalisation, "quorvel.app.localisation")
}

Localisation::Localisation() = default;
Localisation::~Localisation() = default;

Localisation &Localisation::instance()
{
    static Localisation localisation;
    return localisation;
}

QCoro::Task<> Localisation::initialise(std::unique_ptr<LanguageStore> store, QLocale device)
{
    m_store = std::move(store);
    // A null store is allowed; nothing is read or saved then.
    const std::optional<QString> saved = m_store ? m_store->load() : std::nullopt;
    // The fallback is read before load(), because load() reuses it for English instead of reading
    // the file again.
    m_fallback = readTranslations(LocalisationSettings::fallbackLanguage());
    load(LocalisationSettings::startLanguage(saved, device));
    qCInfo(lcLocalisation) << "language at start" << m_language;
    co_return;
}

QString Localisation::translate(const QString &key) const
{
    const auto own = m_texts.constFind(key);
    // An empty text counts as missing, so an empty entry in a translation falls through to
    // English.
    if (own != m_texts.constEnd() && !own->isEmpty())
        return *own;
    const auto fallback = m_fallback.constFind(key);
    if (fallback != m_fallback.constEnd() && !fallback->isEmpty())
        return *fallback;
    // Logged on every lookup of such a key; the key itself is returned so the gap shows on screen.
    qCWarning(lcLocalisation) << "no text for key" << key;
    return key;
}

bool Localisation::contains(const QString &key) const
{
    // Same rule as translate(): empty texts do not count.
    return !m_texts.value(key).isEmpty() || !m_fallback.value(key).isEmpty();
}

void Localisation::setLanguage(const QString &code)
{
    // Example: "pt" is not supported, so "en" is loaded, saved and emitted.
    const QString chosen =
        LocalisationSettings::isSupported(code) ? code : LocalisationSettings::fallbackLanguage();
    // Reads the fallback here when initialise() has not run or gave an empty table; an empty or
    // unreadable file is then read again on each switch.
    if (m_fallback.isEmpty())
        m_fallback = readTranslations(LocalisationSettings::fallbackLanguage());
    load(chosen);
    if (m_store)
        m_store->save(chosen);
    emit languageChanged(chosen);
}

void Localisation::load(const QString &code)
{
    m_language = code;
    m_texts =
        code == LocalisationSettings::fallbackLanguage() ? m_fallback : readTranslations(code);

    // The toolkit's own texts (standard buttons, context menus of text fields) follow along
    // when the toolkit's translations are installed; without them they stay English.
    if (QCoreApplication::instance()) {
        // The old translator is removed from the application before it is freed, so the
        // application is never left holding a deleted translator.
        if (m_toolkitTranslator) {
            QCoreApplication::removeTranslator(m_toolkitTranslator.get());
            m_toolkitTranslator.reset();
        }
        auto translator = std::make_unique<QTranslator>();
        // Searches Qt's translations folder for a "qtbase_" file matching the locale; if none
        // loads, no toolkit translator stays installed.
        if (translator->load(QLocale(code), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            m_toolkitTranslator = std::move(translator);
            QCoreApplication::installTranslator(m_toolkitTranslator.get());
        }
    }
}

QHash<QString, QString> Localisation::readTranslations(const QString &code)
{
    QHash<QString, QString> texts;
    QFile file(Assets::path(LocalisationSettings::translationAsset(code)));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcLocalisation) << "cannot read translations of" << code << file.fileName();
        return texts;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcLocalisation) << "malformed translations of" << code << error.errorString();
        return texts;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Only string values are kept; numbers, arrays and nested objects are skipped silently.
        if (it.value().isString())
            texts.insert(it.key(), it.value().toString());
    }
    return texts;
}

QString translate(const QString &key)
{
    return Localisation::instance().translate(key);
}
