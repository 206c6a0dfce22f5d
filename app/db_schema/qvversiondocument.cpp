#include "qvversiondocument.h"

#include "recordreader.h"
#include "recordtime.h"

QVVersionDocument QVVersionDocument::fromJson(const qv::ValueMap &document)
{
    const RecordReader reader(document, QStringLiteral("QVVersionDocument"));
    QVVersionDocument record;
    record.versionDocumentId = reader.text(QStringLiteral("versionDocumentId"));
    record.caseId = reader.text(QStringLiteral("caseId"));
    record.versionId = reader.text(QStringLiteral("versionId"));
    record.name = reader.text(QStringLiteral("name"));
    record.extension = reader.text(QStringLiteral("extension"));
    record.reference = reader.text(QStringLiteral("reference"), QString());
    record.created = reader.time(QStringLiteral("created"));
    record.lastUpdated = reader.time(QStringLiteral("lastUpdated"));
    record.size = reader.wholeNumber(QStringLiteral("size"));
    record.origin = reader.text(QStringLiteral("origin"));
    record.status = reader.wholeNumber(QStringLiteral("status"));
    record.orgStatus = reader.wholeNumber(QStringLiteral("orgStatus"));
    return record;
}

qv::ValueMap QVVersionDocument::toJson() const
{
    return {
        {QStringLiteral("versionDocumentId"), versionDocumentId},
        {QStringLiteral("caseId"), caseId},
        {QStringLiteral("versionId"), versionId},
        {QStringLiteral("name"), name},
        {QStringLiteral("extension"), extension},
        {QStringLiteral("reference"), reference},
        {QStringLiteral("created"), RecordTime::toText(created)},
        {QStringLiteral("lastUpdated"), RecordTime::toText(lastUpdated)},
        {QStringLiteral("size"), size},
        {QStringLiteral("origin"), origin},
        {QStringLiteral("status"), status},
        {QStringLiteral("orgStatus"), orgStatus},
    };
}
