#pragma once

#include <QString>
#include <value/timestamp.h>
#include <value/value.h>

/// A document of a version (collection "versiondocuments", document id stored as
/// "versionDocumentId").
/// fromJson() throws RecordError when the document lacks the record's form.
struct QVVersionDocument
{
    QString versionDocumentId;
    QString caseId;
    QString versionId;
    QString name;
    QString extension;
    QString reference;
    qv::Timestamp created;
    qv::Timestamp lastUpdated;
    qint64 size = 0;
    QString origin;
    qint64 status = 0;
    qint64 orgStatus = 0;

    static QVVersionDocument fromJson(const qv::ValueMap &document);
    /// The whole document, keys in the stored order, times as local ISO-8601 texts.
    qv::ValueMap toJson() const;

    friend bool operator==(const QVVersionDocument &, const QVVersionDocument &) = default;
};
