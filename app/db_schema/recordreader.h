#pragma once

#include <QString>
#include <QStringList>
#include <value/value.h>

/// Reads the keys of one stored document for a record kind's fromJson().
///
/// Each getter returns the key's value or throws RecordError naming the kind, the key, the type
/// expected and what was found. Getters with a fallback return it for a missing or null key.
class RecordReader
{
public:
    RecordReader(const qv::ValueMap &document, const QString &kind);

    QString text(const QString &key) const;
    QString text(const QString &key, const QString &fallback) const;
    qint64 wholeNumber(const QString &key) const;
    bool truthValue(const QString &key) const;
    /// A missing or null list reads as empty; an element that is not a text fails.
    QStringList textList(const QString &key) const;
    qv::Timestamp time(const QString &key) const;

private:
    const qv::Value *find(const QString &key) const;
    const qv::Value &required(const QString &key, qv::Value::Type type,
                              const QString &expected) const;
    [[noreturn]] void fail(const QString &key, const QString &expected, const QString &got) const;

    const qv::ValueMap &m_document;
    QString m_kind;
    /// The entry after the one found last: readers ask for the keys in the order in which
    /// records write them, so it is most often the next one asked for.
    mutable qv::ValueMap::const_iterator m_next;
};
