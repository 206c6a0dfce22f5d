#pragma once

#include <QString>
#include <QStringList>
#include <value/timestamp.h>
#include <value/value.h>

/// A version of a case (collection "versions", document id stored as "versionId").
/// fromJson() throws RecordError when the document lacks the record's form.
struct QVVersion
{
    QString versionId;
    QString caseId;
    qv::Timestamp published;
    QString name;
    QString note;
    QStringList keywords;
    bool draft = false;
    QStringList participants;

    static QVVersion fromJson(const qv::ValueMap &document);
    /// The whole document, keys in the stored order, times as local ISO-8601 texts.
    qv::ValueMap toJson() const;

    friend bool operator==(const QVVersion &, const QVVersion &) = default;
};
