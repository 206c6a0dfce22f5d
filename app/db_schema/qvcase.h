#pragma once

#include <QString>
#include <QStringList>
#include <value/timestamp.h>
#include <value/value.h>

/// A case record (collection "cases", document id stored as "caseId").
/// The writer puts "participants" before "lockOwner", unlike the fields.
/// fromJson() throws RecordError when the document lacks the record's form.
struct QVCase
{
    QString caseId;
    QString lastVersion;
    QString name;
    QStringList keywords;
    qv::Timestamp created;
    qv::Timestamp updated;
    bool open = false;
    bool locked = false;
    QString lockOwner;
    QStringList participants;

    static QVCase fromJson(const qv::ValueMap &document);
    /// The whole document, keys in the stored order, times as local ISO-8601 texts.
    qv::ValueMap toJson() const;

    friend bool operator==(const QVCase &, const QVCase &) = default;
};
