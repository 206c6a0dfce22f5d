#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace qv::win32 {

/// The current user's registry values: an INI file in the user's configuration folder
/// ("quorvel/registry.ini"). The application-theme value that is not stored there follows the
/// desktop's colour scheme, when the desktop tells one.
class RegistryStore
{
public:
    struct Entry
    {
        unsigned type = 0; // REG_DWORD or REG_SZ
        QVariant data;     // quint32 or QString
    };

    static std::optional<Entry> read(const QString &key, const QString &value);
    static bool write(const QString &key, const QString &value, const Entry &entry);
    static bool remove(const QString &key, const QString &value);
    static QString path();

private:
    static QString settingsKey(const QString &key, const QString &value);
    static std::optional<Entry> desktopValue(const QString &key, const QString &value);
};

} // namespace qv::win32
