#include "qvversionuser.h"

#include "recordreader.h"
#include "recordtime.h"

QVVersionUser QVVersionUser::fromJson(const qv::ValueMap &document)
{
    const RecordReader reader(document, QStringLiteral("QVVersionUser"));
    QVVersionUser record;
    record.id = reader.text(QStringLiteral("_id"));
    record.userId = reader.text(QStringLiteral("userId"));
    record.caseId = reader.text(QStringLiteral("caseId"));
    record.versionId = reader.text(QStringLiteral("versionId"));
    record.sender = reader.truthValue(QStringLiteral("sender"));
    record.received = reader.time(QStringLiteral("received"));
    record.read = reader.truthValue(QStringLiteral("read"));
    record.status = reader.wholeNumber(QStringLiteral("status"));
    record.orgStatus = reader.wholeNumber(QStringLiteral("orgStatus"));
    return record;
}

qv::ValueMap QVVersionUser::toJson() const
{
    return {
        {QStringLiteral("_id"), id},
        {QStringLiteral("userId"), userId},
        {QStringLiteral("caseId"), caseId},
        {QStringLiteral("versionId"), versionId},
        {QStringLiteral("sender"), sender},
        {QStringLiteral("received"), RecordTime::toText(received)},
        {QStringLiteral("read"), read},
        {QStringLiteral("status"), status},
        {QStringLiteral("orgStatus"), orgStatus},
    };
}
