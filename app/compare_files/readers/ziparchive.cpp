/*
 * Opens an in-memory ZIP archive through libzip and unpacks named entries into byte arrays,
 * enforcing a cap per entry and a cap on the running total. open keeps the bytes and limits in a
 * heap State that the movable ZipArchive owns. Each successful read adds its entry's size to the
 * State's running total, so later reads have less room.
 */
#include "ziparchive.h"

#include <zip.h>

namespace qv::readers {

namespace {

// Truncates to whole units: 1,572,864 bytes is "1 MB" and 524,288 bytes is "512 KB". From 1 MiB
// upwards it switches to megabytes.
QString sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024)
        return QString::number(bytes / (1024 * 1024)) + QLatin1String(" MB");
    return QString::number(bytes / 1024) + QLatin1String(" KB");
}

// Owns a libzip error record for the length of one call, initialising it on construction and
// releasing it on destruction. It is not copyable, so the record is finalised exactly once.
struct ZipError
{
    ZipError() { zip_error_init(&error); }
    ~ZipError() { zip_error_fini(&error); }
    ZipError(const ZipError &) = delete;
    ZipError &operator=(const ZipError &) = delete;

    QString text() { return QString::fromUtf8(zip_error_strerror(&error)); }

    zip_error_t error;
};

} // namespace

struct ZipArchive::State
{
    QByteArray bytes; // libzip reads from this buffer; it must live as long as the archive
    zip_t *archive = nullptr;
    Limits limits;
    // The sum of the entries read successfully so far. A failed read adds nothing, and reading one
    // name twice counts it twice.
    qint64 totalRead = 0;

    ~State()
    {
        if (archive)
            zip_discard(archive);
    }
};

ZipArchive::ZipArchive(std::unique_ptr<State> state)
    : m_state(std::move(state))
{}

ZipArchive::~ZipArchive() = default;
ZipArchive::ZipArchive(ZipArchive &&) noexcept = default;
ZipArchive &ZipArchive::operator=(ZipArchive &&) noexcept = default;

ReadResult<ZipArchive> ZipArchive::open(const QByteArray &bytes, Limits limits)
{
    if (bytes.isEmpty()) // libzip would take it for an archive without entries
        return ReadResult<ZipArchive>::failure(QStringLiteral("the file is empty"));
    auto state = std::make_unique<State>();
    state->bytes = bytes;
    state->limits = limits;
    ZipError error;
    zip_source_t *source = zip_source_buffer_create(
        state->bytes.constData(), zip_uint64_t(state->bytes.size()), 0, &error.error);
    if (!source)
        return ReadResult<ZipArchive>::failure(error.text());
    // If opening fails, libzip leaves the source with the caller, so it is freed here. If opening
    // succeeds, the archive owns the source.
    state->archive = zip_open_from_source(source, ZIP_RDONLY, &error.error);
    if (!state->archive) {
        zip_source_free(source);
        return ReadResult<ZipArchive>::failure(
            QStringLiteral("it is not a readable ZIP archive (%1)").arg(error.text()));
    }
    return ReadResult<ZipArchive>::success(ZipArchive(std::move(state)));
}

bool ZipArchive::contains(const QString &name) const
{
    // ZIP_FL_NOCASE makes "xl/Workbook.xml" match an entry stored as "xl/workbook.xml".
    return zip_name_locate(m_state->archive, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

ReadResult<QByteArray> ZipArchive::read(const QString &name)
{
    const zip_int64_t index =
        zip_name_locate(m_state->archive, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return ReadResult<QByteArray>::failure(QStringLiteral("the part %1 is missing").arg(name));

    const qint64 entryLimit = m_state->limits.maxEntryBytes;
    const qint64 totalLimit = m_state->limits.maxTotalBytes;
    const auto tooLarge = [&] {
        return ReadResult<QByteArray>::failure(
            QStringLiteral("the part %1 unpacks to more than %2").arg(name, sizeText(entryLimit)));
    };
    const auto overTotal = [&] {
        return ReadResult<QByteArray>::failure(
            QStringLiteral("its parts unpack to more than %1").arg(sizeText(totalLimit)));
    };

    zip_stat_t stat;
    zip_stat_init(&stat);
    // The declared size lets an oversized entry be refused before anything is inflated. If the
    // stat fails or gives no size, this pre-check is simply skipped.
    if (zip_stat_index(m_state->archive, zip_uint64_t(index), 0, &stat) == 0 &&
        (stat.valid & ZIP_STAT_SIZE) != 0) {
        // The declared size may lie, so the read below counts as well.
        if (stat.size > zip_uint64_t(entryLimit))
            return tooLarge();
        if (m_state->totalRead + qint64(stat.size) > totalLimit)
            return overTotal();
    }

    zip_file_t *file = zip_fopen_index(m_state->archive, zip_uint64_t(index), 0);
    if (!file) {
        return ReadResult<QByteArray>::failure(
            QStringLiteral("the part %1 cannot be unpacked (%2)")
                .arg(name, QString::fromUtf8(zip_strerror(m_state->archive))));
    }
    QByteArray data;
    char chunk[64 * 1024];
    while (true) {
        const zip_int64_t count = zip_fread(file, chunk, sizeof chunk);
        if (count < 0) {
            const QString reason = QString::fromUtf8(zip_file_strerror(file));
            zip_fclose(file);
            return ReadResult<QByteArray>::failure(
                QStringLiteral("the part %1 is damaged (%2)").arg(name, reason));
        }
        if (count == 0)
            break;
        // Both caps are checked before appending, so data never grows past either one. With the
        // 100 MB entry cap, a 64 KB chunk arriving on top of 99.99 MB ends the read.
        if (data.size() + count > entryLimit) {
            zip_fclose(file);
            return tooLarge();
        }
        // Counts this entry's bytes so far on top of the earlier total, because totalRead grows
        // only after the whole entry has been read.
        if (m_state->totalRead + data.size() + count > totalLimit) {
            zip_fclose(file);
            return overTotal();
        }
        data.append(chunk, qsizetype(count));
    }
    zip_fclose(file);
    m_state->totalRead += data.size();
    return ReadResult<QByteArray>::success(std::move(data));
}

} // namespace qv::readers
