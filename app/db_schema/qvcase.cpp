#include "qvcase.h"

#include "recordreader.h"
#include "recordtime.h"

QVCase QVCase::fromJson(const qv::ValueMap &document)
{
    const RecordReader reader(document, QStringLiteral("QVCase"));
    QVCase record;
    record.caseId = reader.text(QStringLiteral("caseId"));
    record.lastVersion = reader.text(QStringLiteral("lastVersion"));
    record.name = reader.text(QStringLiteral("name"));
    record.keywords = reader.textList(QStringLiteral("keywords"));
    record.created = reader.time(QStringLiteral("created"));
    record.updated = reader.time(QStringLiteral("updated"));
    record.open = reader.truthValue(QStringLiteral("open"));
    record.locked = reader.truthValue(QStringLiteral("locked"));
    record.lockOwner = reader.text(QStringLiteral("lockOwner"), QString());
    record.participants = reader.textList(QStringLiteral("participants"));
    return record;
}

qv::ValueMap QVCase::toJson() const
{
    return {
        {QStringLiteral("caseId"), caseId},
        {QStringLiteral("lastVersion"), lastVersion},
        {QStringLiteral("name"), name},
        {QStringLiteral("keywords"), keywords},
        {QStringLiteral("created"), RecordTime::toText(created)},
        {QStringLiteral("updated"), RecordTime::toText(updated)},
        {QStringLiteral("open"), open},
        {QStringLiteral("locked"), locked},
        {QStringLiteral("participants"), participants},
        {QStringLiteral("lockOwner"), lockOwner},
    };
}
