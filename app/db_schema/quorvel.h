#pragma once

#include <QString>
#include <value/timestamp.h>
#include <value/value.h>

/// The global release record (collection "quorvel", its first document); only read.
/// fromJson() throws RecordError when the document lacks the record's form.
struct Quorvel
{
    qint64 version = 0;
    qv::Timestamp deadline;
    QString macos;
    QString windows;
    QString releasenote;
    bool mustupdate = false;

    static Quorvel fromJson(const qv::ValueMap &document);
    /// The whole document, keys in the stored order, times as local ISO-8601 texts.
    qv::ValueMap toJson() const;

    friend bool operator==(const Quorvel &, const Quorvel &) = default;
};
