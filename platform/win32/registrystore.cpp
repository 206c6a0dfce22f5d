#include "registrystore.h"

#include <QDir>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QStandardPaths>
#include <windows.h>

namespace qv::win32 {

QString RegistryStore::path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quorvel/registry.ini");
}

QString RegistryStore::settingsKey(const QString &key, const QString &value)
{
    // Registry names ignore case; the store keeps them folded.
    QString path = key;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return (path + QLatin1Char('/') + value).toLower();
}

std::optional<RegistryStore::Entry> RegistryStore::read(const QString &key, const QString &value)
{
    const QSettings settings(path(), QSettings::IniFormat);
    const QString stored = settings.value(settingsKey(key, value)).toString();
    if (stored.startsWith(QLatin1String("dword:"))) {
        bool ok = false;
        const quint32 number = stored.mid(6).toUInt(&ok, 16);
        if (ok)
            return Entry{REG_DWORD, QVariant::fromValue(number)};
    } else if (stored.startsWith(QLatin1String("sz:"))) {
        return Entry{REG_SZ, stored.mid(3)};
    }
    return desktopValue(key, value);
}

bool RegistryStore::write(const QString &key, const QString &value, const Entry &entry)
{
    QDir().mkpath(path().section(QLatin1Char('/'), 0, -2));
    QSettings settings(path(), QSettings::IniFormat);
    const QString text =
        entry.type == REG_DWORD
            ? QStringLiteral("dword:%1").arg(entry.data.toUInt(), 8, 16, QLatin1Char('0'))
            : QStringLiteral("sz:") + entry.data.toString();
    settings.setValue(settingsKey(key, value), text);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool RegistryStore::remove(const QString &key, const QString &value)
{
    QSettings settings(path(), QSettings::IniFormat);
    const QString name = settingsKey(key, value);
    if (!settings.contains(name))
        return false;
    settings.remove(name);
    settings.sync();
    return true;
}

std::optional<RegistryStore::Entry> RegistryStore::desktopValue(const QString &key,
                                                                const QString &value)
{
    const QString personalize =
        QStringLiteral("hkey_current_user/software/microsoft/windows/currentversion/themes/"
                       "personalize/appsuselighttheme");
    if (settingsKey(key, value) != personalize || !qGuiApp)
        return std::nullopt;
    // Without a desktop (offscreen, minimal) there is no colour scheme to follow.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return std::nullopt;
    const bool light = QGuiApplication::palette().color(QPalette::Window).lightness() >= 128;
    return Entry{REG_DWORD, QVariant::fromValue(quint32(light ? 1 : 0))};
}

} // namespace qv::win32
