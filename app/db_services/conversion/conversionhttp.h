#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

/// An answer of the conversion service or of the addresses it hands out.
struct ConversionAnswer
{
    int status = 0;
    QByteArray body;
};

/// The HTTP requests of a conversion. Each gives the answer whatever its status and throws
/// ConversionError when no complete answer arrives (no connection, an error while sending or
/// while reading the body). Headers are never logged, since they carry the service key.
class ConversionHttp
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    /// Text fields of a form, in order.
    using FormFields = QList<QPair<QString, QString>>;

    static QCoro::Task<ConversionAnswer> get(QUrl address, Headers headers);
    static QCoro::Task<ConversionAnswer> post(QUrl address, Headers headers, QByteArray body);
    /// A multipart/form-data POST of fields followed by one part "file" with the bytes of the
    /// file at filePath, named by its last path segment, as application/octet-stream.
    static QCoro::Task<ConversionAnswer> postForm(QUrl address, FormFields fields,
                                                  QString filePath);
};
