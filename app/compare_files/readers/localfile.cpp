/*
 * Whole-file reads: readBytes opens the file read-only and returns all its bytes, and readUtf8
 * builds on it and decodes them as UTF-8. Each failure logs a warning with the full path, while
 * the returned error names only the file.
 */
#include "localfile.h"

#include "readerslog_p.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace qv::readers {

ReadResult<QByteArray> LocalFile::readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The returned message names the file alone; the full path goes only to the log.
        const QString error = QStringLiteral("The file %1 cannot be read: %2")
                                  .arg(QFileInfo(path).fileName(), file.errorString());
        qCWarning(lcFileReaders).noquote() << error << path;
        return ReadResult<QByteArray>::failure(error);
    }
    return ReadResult<QByteArray>::success(file.readAll());
}

ReadResult<QString> LocalFile::readUtf8(const QString &path)
{
    ReadResult<QByteArray> bytes = readBytes(path);
    if (!bytes.ok())
        return ReadResult<QString>::failure(bytes.error());
    // The default flags drop an initial byte-order mark and flag every malformed sequence.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes.value());
    // One malformed sequence fails the whole read, and no partly decoded text is returned.
    if (decoder.hasError()) {
        const QString error =
            QStringLiteral("The file %1 is not valid UTF-8 text.").arg(QFileInfo(path).fileName());
        qCWarning(lcFileReaders).noquote() << error << path;
        return ReadResult<QString>::failure(error);
    }
    return ReadResult<QString>::success(std::move(text));
}

} // namespace qv::readers
