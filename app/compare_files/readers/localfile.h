#pragma once

#include "readresult.h"

#include <QByteArray>
#include <QString>

namespace qv::readers {

/// Whole-file reads of the documents being compared.
class LocalFile
{
public:
    /// The file's bytes, or an error naming the file.
    static ReadResult<QByteArray> readBytes(const QString &path);

    /// The file decoded as UTF-8 (a leading byte-order mark is dropped); an error when the file
    /// cannot be read or is not valid UTF-8.
    static ReadResult<QString> readUtf8(const QString &path);
};

} // namespace qv::readers
