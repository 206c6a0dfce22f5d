#pragma once

// Helpers shared by the fuzz targets.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <zip.h>

namespace qv_fuzz {

// A reader logs every damaged file it refuses; at thousands of inputs a second that output
// drowns the fuzzer's own.
inline void quietReaderLogs()
{
    static const bool done = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("quorvel.compare.readers.warning=false"));
        return true;
    }();
    (void)done;
}

inline QByteArray inputBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The entries packed (stored, not deflated) into a ZIP archive in memory; empty when libzip
// refuses, or when there is no entry at all.
inline QByteArray zipOf(const QList<std::pair<QString, QByteArray>> &entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!buffer)
        return {};
    zip_error_init(&error);
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(buffer);
        return {};
    }
    // The written archive lands in the buffer, which must outlive zip_close() to be read back.
    zip_source_keep(buffer);
    for (const auto &[name, data] : entries) {
        zip_source_t *source =
            zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        if (!source)
            continue;
        const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), source,
                                               ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0)
            zip_source_free(source);
        else
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    QByteArray bytes;
    if (zip_close(archive) != 0) {
        zip_discard(archive);
    } else if (zip_source_open(buffer) == 0) {
        if (zip_source_seek(buffer, 0, SEEK_END) == 0) {
            const zip_int64_t size = zip_source_tell(buffer);
            if (size > 0 && zip_source_seek(buffer, 0, SEEK_SET) == 0) {
                bytes.resize(qsizetype(size));
                if (zip_source_read(buffer, bytes.data(), zip_uint64_t(size)) != size)
                    bytes.clear();
            }
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return bytes;
}

// The bytes to hand an OOXML reader. An input that starts like a ZIP archive goes in as it is,
// which tries the archive handling. Any other input is the package's XML parts, in the order
// of partNames, split at lines of "----", and packed here: mutated XML would otherwise fail
// the archive's checksums and never reach the XML handling. An empty part is left out.
inline QByteArray packageFromInput(const uint8_t *data, size_t size,
                                   std::initializer_list<const char *> partNames)
{
    const QByteArray input = inputBytes(data, size);
    if (input.startsWith("PK"))
        return input;
    const QByteArrayView separator("\n----\n");
    QList<std::pair<QString, QByteArray>> entries;
    qsizetype from = 0;
    for (const char *name : partNames) {
        if (from > input.size())
            break;
        qsizetype to = input.indexOf(separator, from);
        if (to < 0)
            to = input.size();
        const QByteArray part = input.mid(from, to - from);
        if (!part.isEmpty())
            entries.append({QString::fromUtf8(name), part});
        from = to + separator.size();
    }
    return zipOf(entries);
}

} // namespace qv_fuzz
