#pragma once

#include <QString>
#include <value/timestamp.h>
#include <value/value.h>

/// The record of a version's sender or of one of its recipients (collection "versionusers",
/// document id stored as "_id").
/// fromJson() throws RecordError when the document lacks the record's form.
struct QVVersionUser
{
    QString id;
    QString userId;
    QString caseId;
    QString versionId;
    bool sender = false;
    qv::Timestamp received;
    bool read = false;
    qint64 status = 0;
    qint64 orgStatus = 0;

    static QVVersionUser fromJson(const qv::ValueMap &document);
    /// The whole document, keys in the stored order, times as local ISO-8601 texts.
    qv::ValueMap toJson() const;

    friend bool operator==(const QVVersionUser &, const QVVersionUser &) = default;
};
