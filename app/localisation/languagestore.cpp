/*
 * Keeps the chosen language code in QSettings under organisation and application "quorvel", at the
 * key "localisation/language". Each call opens its own QSettings object, so the store holds no
 * state between calls.
 */
#include "languagestore.h"

#include <QSettings>

namespace {

const QString languageKey = QStringLiteral("localisation/language");

class SettingsLanguageStore : public LanguageStore
{
public:
    std::optional<QString> load() const override
    {
        const QSettings settings(QStringLiteral("quorvel"), QStringLiteral("quorvel"));
        const QVariant value = settings.value(languageKey);
        // A missing key gives nullopt; a stored value, even an empty one, comes back as text.
        if (!value.isValid())
            return std::nullopt;
        return value.toString();
    }

    void save(const QString &code) override
    {
        QSettings settings(QStringLiteral("quorvel"), QStringLiteral("quorvel"));
        settings.setValue(languageKey, code);
        // sync() writes the value immediately rather than leaving it to QSettings.
        settings.sync();
    }
};

} // namespace

std::unique_ptr<LanguageStore> LanguageStore::createSettingsStore()
{
    return std::make_unique<SettingsLanguageStore>();
}
