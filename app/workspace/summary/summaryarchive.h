#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

/// The case summary archive, built whole in memory: entries in the order added, deflated,
/// names in UTF-8, no separate folder entries.
class SummaryArchive
{
public:
    /// Adds an entry. A name already taken gets " (2)", " (3)" ... before its extension, so
    /// that two documents of one name are both kept.
    void add(const QString &entryName, const QByteArray &content);

    QStringList entryNames() const;

    /// The encoded ZIP archive. Throws ServiceError when the encoder fails.
    QByteArray encode() const;

private:
    QString freeName(const QString &entryName) const;

    struct Entry
    {
        QString name;
        QByteArray content;
    };
    QList<Entry> m_entries;
    QSet<QString> m_names;
};
