#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <utility>
#include <zip.h>

namespace readers_test {

using ZipEntries = QList<std::pair<QString, QByteArray>>;

// Packs the entries (deflated) into a ZIP archive and gives its bytes.
inline QByteArray makeZip(const ZipEntries &entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fixture.zip"));
    int error = 0;
    zip_t *archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return {};
    for (const auto &[name, data] : entries) {
        // libzip reads the buffers at zip_close(), so they must stay alive until then.
        zip_source_t *source =
            zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index =
            zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            zip_source_free(source);
        else
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A document type declaration with nested entities that would expand to gigabytes.
inline QByteArray entityBomb(const char *rootElement)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        xml += "<!ENTITY lol" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            xml += "&lol" + (level == 1 ? QByteArray() : QByteArray::number(level - 1)) + ";";
        xml += "\">\n";
    }
    xml += "]>\n<";
    xml += rootElement;
    xml += ">&lol9;</";
    xml += rootElement;
    xml += ">";
    return xml;
}

} // namespace readers_test
