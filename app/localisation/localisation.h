#pragma once

#include "languagestore.h"

#include <QCoroTask>
#include <QHash>
#include <QLocale>
#include <QObject>
#include <QString>
#include <memory>

class QTranslator;

/// The localisation library: the texts of every localisation key in the current language.
///
/// One object for the process (instance()). initialise() chooses the start language by
/// LocalisationSettings::startLanguage from the saved choice and the device language, and
/// loads the translation files from the assets. translate() looks a key up in the current
/// language, then in English, and gives the key itself when neither has it, so a missing text
/// is visible but never empty. setLanguage() switches, remembers the choice for the next start
/// and emits languageChanged(), on which the application root re-translates its screens.
class Localisation : public QObject
{
    Q_OBJECT

public:
    static Localisation &instance();

    /// Reads the saved language from store (which the object keeps for later saves) and loads
    /// the start language. A translation file that cannot be read or decoded counts as empty.
    QCoro::Task<> initialise(std::unique_ptr<LanguageStore> store,
                             QLocale device = QLocale::system());

    QString currentLanguage() const { return m_language; }
    QString translate(const QString &key) const;
    /// Whether the current language or the fallback holds a text for key.
    bool contains(const QString &key) const;

    /// Switches to code and saves it. A code that is not supported switches to the fallback
    /// language, which is then what is saved.
    void setLanguage(const QString &code);

    /// The key-to-text table of one translation file; empty when it cannot be read.
    static QHash<QString, QString> readTranslations(const QString &code);

signals:
    void languageChanged(const QString &code);

private:
    Localisation();
    ~Localisation() override;
    void load(const QString &code);

    std::unique_ptr<LanguageStore> m_store;
    QString m_language = QStringLiteral("en");
    QHash<QString, QString> m_texts;
    QHash<QString, QString> m_fallback;
    std::unique_ptr<QTranslator> m_toolkitTranslator;
};

/// The text of key in the current language (Localisation::instance().translate(key)).
QString translate(const QString &key);
