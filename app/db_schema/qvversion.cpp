#include "qvversion.h"

#include "recordreader.h"
#include "recordtime.h"

QVVersion QVVersion::fromJson(const qv::ValueMap &document)
{
    const RecordReader reader(document, QStringLiteral("QVVersion"));
    QVVersion record;
    record.versionId = reader.text(QStringLiteral("versionId"));
    record.caseId = reader.text(QStringLiteral("caseId"));
    record.published = reader.time(QStringLiteral("published"));
    record.name = reader.text(QStringLiteral("name"));
    record.note = reader.text(QStringLiteral("note"));
    record.keywords = reader.textList(QStringLiteral("keywords"));
    record.draft = reader.truthValue(QStringLiteral("draft"));
    record.participants = reader.textList(QStringLiteral("participants"));
    return record;
}

qv::ValueMap QVVersion::toJson() const
{
    return {
        {QStringLiteral("versionId"), versionId},
        {QStringLiteral("caseId"), caseId},
        {QStringLiteral("published"), RecordTime::toText(published)},
        {QStringLiteral("name"), name},
        {QStringLiteral("note"), note},
        {QStringLiteral("keywords"), keywords},
        {QStringLiteral("draft"), draft},
        {QStringLiteral("participants"), participants},
    };
}
