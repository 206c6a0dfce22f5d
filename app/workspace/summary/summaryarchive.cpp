/*
 * Collects named entries in memory and encodes them into one ZIP archive with libzip. add makes
 * each name unique through freeName and keeps the bytes in m_entries. encode writes the archive
 * into an in-memory buffer source, then reads that buffer back into a QByteArray. Every libzip
 * failure is turned into a ServiceError carrying the failing step and libzip's message, and the
 * unique_ptr deleters release what is still open.
 */
#include "summaryarchive.h"

#include <QStringList>
#include <db_services/serviceerror.h>
#include <memory>
#include <zip.h>

namespace {

// Discards instead of closing, so an archive abandoned by an exception writes nothing; encode
// releases it after a successful zip_close.
struct ArchiveCloser
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};

struct SourceFree
{
    void operator()(zip_source_t *source) const { zip_source_free(source); }
};

// Reads the text before zip_error_fini releases the error's resources.
[[noreturn]] void fail(const QString &step, zip_error_t *error)
{
    const QString text = QString::fromUtf8(zip_error_strerror(error));
    zip_error_fini(error);
    throw ServiceError(QStringLiteral("ZIP encoder: ") + step + QStringLiteral(": ") + text);
}

[[noreturn]] void fail(const QString &step, zip_t *archive)
{
    throw ServiceError(QStringLiteral("ZIP encoder: ") + step + QStringLiteral(": ") +
                       QString::fromUtf8(zip_strerror(archive)));
}

[[noreturn]] void failSource(const QString &step, zip_source_t *source)
{
    fail(step, zip_source_error(source));
}

} // namespace

void SummaryArchive::add(const QString &entryName, const QByteArray &content)
{
    const QString name = freeName(entryName);
    m_names.insert(name);
    m_entries.append({name, content});
}

QStringList SummaryArchive::entryNames() const
{
    QStringList names;
    for (const Entry &entry : m_entries)
        names.append(entry.name);
    return names;
}

// "report.pdf" taken gives "report (2).pdf", then "report (3).pdf". A dot that starts the last
// segment, as in "a/.hidden" (slash 1, dot 2), is not an extension, so the number goes at the end:
// "a/.hidden (2)". A name without a dot also gets it at the end.
QString SummaryArchive::freeName(const QString &entryName) const
{
    if (!m_names.contains(entryName))
        return entryName;
    const qsizetype slash = entryName.lastIndexOf(QLatin1Char('/'));
    qsizetype dot = entryName.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1)
        dot = entryName.size();
    // Ends because the set is finite: some number is always free.
    for (int copy = 2;; ++copy) {
        const QString candidate = entryName.left(dot) + QStringLiteral(" (") +
                                  QString::number(copy) + QLatin1Char(')') + entryName.mid(dot);
        if (!m_names.contains(candidate))
            return candidate;
    }
}

QByteArray SummaryArchive::encode() const
{
    zip_error_t error;
    zip_error_init(&error);
    // An empty growable buffer that the archive writes its encoded bytes into.
    std::unique_ptr<zip_source_t, SourceFree> target(
        zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!target)
        fail(QStringLiteral("buffer"), &error);
    std::unique_ptr<zip_t, ArchiveCloser> archive(
        zip_open_from_source(target.get(), ZIP_TRUNCATE, &error));
    if (!archive)
        fail(QStringLiteral("open"), &error);
    zip_error_fini(&error);
    // The archive now owns a reference to the buffer; keep one of our own to read it back.
    zip_source_keep(target.get());

    for (const Entry &entry : m_entries) {
        // The entry's bytes live in m_entries until the archive is closed below.
        zip_source_t *source = zip_source_buffer(archive.get(), entry.content.constData(),
                                                 zip_uint64_t(entry.content.size()), 0);
        // The throw leaves the archive to ArchiveCloser, which discards it along with the sources
        // already added.
        if (!source)
            fail(QStringLiteral("entry"), archive.get());
        const QByteArray name = entry.name.toUtf8();
        const zip_int64_t index =
            zip_file_add(archive.get(), name.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add does not take the source when it fails, so it is freed here.
            zip_source_free(source);
            fail(QStringLiteral("add \"") + entry.name + QLatin1Char('"'), archive.get());
        }
        if (zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 0) < 0)
            fail(QStringLiteral("compression"), archive.get());
    }
    // zip_close writes the whole archive into target; on failure the archive is still open and the
    // deleter discards it.
    if (zip_close(archive.get()) < 0)
        fail(QStringLiteral("close"), archive.get());
    // A successful zip_close has already freed the archive handle, so the deleter must not touch
    // it again.
    archive.release();

    // The buffer source has to be opened for reading before zip_source_read can return the encoded
    // bytes.
    if (zip_source_open(target.get()) < 0)
        failSource(QStringLiteral("read back"), target.get());
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const zip_int64_t read = zip_source_read(target.get(), chunk, sizeof chunk);
        if (read < 0) {
            zip_source_close(target.get());
            failSource(QStringLiteral("read back"), target.get());
        }
        // Zero bytes read marks the end of the buffer.
        if (read == 0)
            break;
        bytes.append(chunk, qsizetype(read));
    }
    zip_source_close(target.get());
    return bytes;
}
