#include "singleentryzip.h"

#include "documentcontainererror.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <memory>
#include <zip.h>

Q_LOGGING_CATEGORY(lcSingleEntryZip, "quorvel.services.container.zip", QtInfoMsg)

namespace qv::services {

using Reason = DocumentContainerError::Reason;

namespace {

constexpr zip_uint32_t compressionLevel = 6;
constexpr qsizetype readChunkSize = 1 << 20;

QString libzipMessage(zip_error_t *error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

QString libzipMessage(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString message = libzipMessage(&error);
    zip_error_fini(&error);
    return message;
}

struct ArchiveDiscarder
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscarder>;

struct EntryCloser
{
    void operator()(zip_file_t *entry) const { zip_fclose(entry); }
};
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

Reason reasonForOpenError(int code)
{
    switch (code) {
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_MEMORY:
        return Reason::FileAccess;
    default:
        return Reason::NotZip;
    }
}

void readFirstEntry(zip_t *archive, qint64 maxSize, const SingleEntryZip::ChunkSink &sink)
{
    if (zip_get_num_entries(archive, 0) <= 0) {
        throw DocumentContainerError(Reason::EmptyArchive,
                                     QStringLiteral("The document archive holds no entry."));
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, 0, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        throw DocumentContainerError(Reason::DamagedEntry,
                                     QStringLiteral("The document entry cannot be read: %1")
                                         .arg(libzipMessage(zip_get_error(archive))));
    }
    if (stat.size > static_cast<zip_uint64_t>(maxSize)) {
        throw DocumentContainerError(
            Reason::OversizeEntry,
            QStringLiteral("The document entry holds %1 bytes, more than the %2 accepted.")
                .arg(stat.size)
                .arg(maxSize));
    }
    EntryPtr entry(zip_fopen_index(archive, 0, 0));
    if (!entry) {
        throw DocumentContainerError(Reason::DamagedEntry,
                                     QStringLiteral("The document entry cannot be unpacked: %1")
                                         .arg(libzipMessage(zip_get_error(archive))));
    }
    QByteArray buffer(readChunkSize, Qt::Uninitialized);
    zip_uint64_t total = 0;
    for (;;) {
        const zip_int64_t read = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (read < 0) {
            throw DocumentContainerError(Reason::DamagedEntry,
                                         QStringLiteral("The document entry is damaged: %1")
                                             .arg(libzipMessage(zip_file_get_error(entry.get()))));
        }
        if (read == 0) {
            break;
        }
        total += static_cast<zip_uint64_t>(read);
        sink(QByteArrayView(buffer.constData(), static_cast<qsizetype>(read)));
    }
    if (total != stat.size) {
        throw DocumentContainerError(
            Reason::DamagedEntry, QStringLiteral("The document entry gave %1 bytes instead of %2.")
                                      .arg(total)
                                      .arg(stat.size));
    }
}

} // namespace

SingleEntryZip::DosDateTime SingleEntryZip::dosDateTime(const QDateTime &localTime)
{
    const QDateTime local = localTime.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    if (!local.isValid() || date.year() < 1980) {
        return {static_cast<quint16>((1 << 5) | 1), 0};
    }
    const int year = std::min(date.year(), 2107) - 1980;
    return {static_cast<quint16>((year << 9) | (date.month() << 5) | date.day()),
            static_cast<quint16>((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2))};
}

void SingleEntryZip::pack(const QString &sourcePath, const QString &zipPath,
                          const QString &entryName, const QDateTime &modifiedAt)
{
    if (!QFileInfo(sourcePath).isFile()) {
        throw DocumentContainerError(
            Reason::FileAccess,
            QStringLiteral("The document file %1 does not exist.").arg(sourcePath));
    }
    int openError = 0;
    ArchivePtr archive(
        zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &openError));
    if (!archive) {
        throw DocumentContainerError(Reason::FileAccess,
                                     QStringLiteral("The archive %1 cannot be created: %2")
                                         .arg(zipPath, libzipMessage(openError)));
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source =
        zip_source_file_create(QFile::encodeName(sourcePath).constData(), 0, -1, &error);
    if (!source) {
        const QString message = libzipMessage(&error);
        zip_error_fini(&error);
        throw DocumentContainerError(
            Reason::FileAccess,
            QStringLiteral("The document file %1 cannot be read: %2").arg(sourcePath, message));
    }
    zip_error_fini(&error);

    const QByteArray name = entryName.toUtf8();
    const zip_int64_t index =
        zip_file_add(archive.get(), name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        throw DocumentContainerError(Reason::FileAccess,
                                     QStringLiteral("The archive entry cannot be added: %1")
                                         .arg(libzipMessage(zip_get_error(archive.get()))));
    }
    const DosDateTime dos = dosDateTime(modifiedAt);
    if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 compressionLevel) != 0 ||
        zip_file_set_dostime(archive.get(), static_cast<zip_uint64_t>(index), dos.time, dos.date,
                             0) != 0) {
        throw DocumentContainerError(Reason::FileAccess,
                                     QStringLiteral("The archive entry cannot be set up: %1")
                                         .arg(libzipMessage(zip_get_error(archive.get()))));
    }
    // zip_close writes the archive (reading the source in pieces) and frees it on success.
    if (zip_close(archive.get()) != 0) {
        const QString message = libzipMessage(zip_get_error(archive.get()));
        throw DocumentContainerError(
            Reason::FileAccess,
            QStringLiteral("The archive %1 cannot be written: %2").arg(zipPath, message));
    }
    (void)archive.release();
    qCDebug(lcSingleEntryZip) << "packed" << sourcePath << "into" << zipPath;
}

void SingleEntryZip::unpackFirstEntry(const QString &zipPath, qint64 maxSize, const ChunkSink &sink)
{
    const QFileInfo info(zipPath);
    if (!info.isFile()) {
        throw DocumentContainerError(Reason::FileAccess,
                                     QStringLiteral("The archive %1 does not exist.").arg(zipPath));
    }
    if (info.size() == 0) {
        throw DocumentContainerError(Reason::NotZip,
                                     QStringLiteral("The decrypted document is empty."));
    }
    int openError = 0;
    ArchivePtr archive(zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &openError));
    if (!archive) {
        throw DocumentContainerError(reasonForOpenError(openError),
                                     QStringLiteral("The decrypted document is no ZIP archive: %1")
                                         .arg(libzipMessage(openError)));
    }
    readFirstEntry(archive.get(), maxSize, sink);
}

void SingleEntryZip::unpackFirstEntry(const QByteArray &archiveBytes, qint64 maxSize,
                                      const ChunkSink &sink)
{
    if (archiveBytes.isEmpty()) {
        throw DocumentContainerError(Reason::NotZip,
                                     QStringLiteral("The decrypted document is empty."));
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(
        archiveBytes.constData(), static_cast<zip_uint64_t>(archiveBytes.size()), 0, &error);
    if (!source) {
        const QString message = libzipMessage(&error);
        zip_error_fini(&error);
        throw DocumentContainerError(Reason::FileAccess, message);
    }
    ArchivePtr archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        zip_source_free(source);
        const int code = zip_error_code_zip(&error);
        const QString message = libzipMessage(&error);
        zip_error_fini(&error);
        throw DocumentContainerError(
            reasonForOpenError(code),
            QStringLiteral("The decrypted document is no ZIP archive: %1").arg(message));
    }
    zip_error_fini(&error);
    readFirstEntry(archive.get(), maxSize, sink);
}

} // namespace qv::services
