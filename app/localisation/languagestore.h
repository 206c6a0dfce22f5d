#pragma once

#include <QString>
#include <memory>
#include <optional>

/// Where the chosen language is remembered between runs.
class LanguageStore
{
public:
    virtual ~LanguageStore() = default;
    /// The saved language code, or nothing when none was saved.
    virtual std::optional<QString> load() const = 0;
    virtual void save(const QString &code) = 0;

    /// The user's settings store of the application (organisation and application "quorvel").
    static std::unique_ptr<LanguageStore> createSettingsStore();
};

/// A store that keeps the language in memory only, for tests and for a run without settings.
class MemoryLanguageStore : public LanguageStore
{
public:
    explicit MemoryLanguageStore(std::optional<QString> saved = std::nullopt)
        : m_saved(std::move(saved))
    {}
    std::optional<QString> load() const override { return m_saved; }
    void save(const QString &code) override { m_saved = code; }

private:
    std::optional<QString> m_saved;
};
