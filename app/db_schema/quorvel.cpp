#include "quorvel.h"

#include "recordreader.h"
#include "recordtime.h"

Quorvel Quorvel::fromJson(const qv::ValueMap &document)
{
    const RecordReader reader(document, QStringLiteral("Quorvel"));
    Quorvel record;
    record.version = reader.wholeNumber(QStringLiteral("version"));
    record.deadline = reader.time(QStringLiteral("deadline"));
    record.macos = reader.text(QStringLiteral("macos"));
    record.windows = reader.text(QStringLiteral("windows"));
    record.releasenote = reader.text(QStringLiteral("releasenote"));
    record.mustupdate = reader.truthValue(QStringLiteral("mustupdate"));
    return record;
}

qv::ValueMap Quorvel::toJson() const
{
    return {
        {QStringLiteral("version"), version},
        {QStringLiteral("deadline"), RecordTime::toText(deadline)},
        {QStringLiteral("macos"), macos},
        {QStringLiteral("windows"), windows},
        {QStringLiteral("releasenote"), releasenote},
        {QStringLiteral("mustupdate"), mustupdate},
    };
}
