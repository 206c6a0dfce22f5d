/*
 * Parses a multipart/form-data body held wholly in memory. parse takes the boundary from the
 * Content-Type value and walks from delimiter to delimiter. For each part it collects the
 * Content-Disposition name and optional filename, the part's Content-Type and its raw bytes up to
 * the next CRLF-prefixed delimiter. A malformed step anywhere fails the whole parse with nullopt
 * rather than returning the parts read so far. find then looks parts up by name in the order they
 * arrived.
 */
#include "multipartform.h"

namespace qv::emulators {

namespace {

// Trims whitespace, then, only for a value wrapped in double quotes, drops the quotes and each
// escaping backslash. Example: the quoted text "a\"b" becomes a"b, while an unquoted a.pdf is
// returned as it is.
QByteArray unquote(QByteArray value)
{
    value = value.trimmed();
    if (value.size() < 2 || !value.startsWith('"') || !value.endsWith('"'))
        return value;
    QByteArray plain;
    for (qsizetype i = 1; i + 1 < value.size(); ++i) {
        // A backslash is dropped only when a character other than the closing quote follows it, so
        // a backslash just before the closing quote is kept.
        if (value.at(i) == '\\' && i + 2 < value.size())
            ++i;
        plain.append(value.at(i));
    }
    return plain;
}

// The parameter name of a header value such as form-data; name="file"; filename="a.pdf".
std::optional<QByteArray> headerParameter(const QByteArray &headerValue, const QByteArray &name)
{
    // Piece 0 is the main value, such as form-data, and is skipped. Parameter names are lowercased
    // before comparing, so name must be given in lowercase.
    const QList<QByteArray> pieces = headerValue.split(';');
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QByteArray piece = pieces.at(i).trimmed();
        const qsizetype equals = piece.indexOf('=');
        if (equals > 0 && piece.left(equals).trimmed().toLower() == name)
            return unquote(piece.mid(equals + 1));
    }
    return std::nullopt;
}

} // namespace

std::optional<MultipartForm> MultipartForm::parse(const QByteArray &contentType,
                                                  const QByteArray &body)
{
    // Only the media type before the first semicolon is compared, and case does not matter.
    if (contentType.split(';').constFirst().trimmed().toLower() != "multipart/form-data")
        return std::nullopt;
    const auto boundary = headerParameter(contentType, "boundary");
    if (!boundary || boundary->isEmpty())
        return std::nullopt;
    // The first delimiter may open the body; every later one must follow a CRLF, so the CRLF
    // ending a part belongs to the delimiter and not to the content.
    const QByteArray delimiter = "--" + *boundary;
    const QByteArray nextDelimiter = "\r\n" + delimiter;

    MultipartForm form;
    // A body may start directly with the delimiter, or carry a preamble that ends at the first
    // CRLF-prefixed delimiter.
    qsizetype position = body.startsWith(delimiter) ? 0 : body.indexOf(nextDelimiter);
    if (position < 0)
        return std::nullopt;
    position += body.startsWith(delimiter) ? delimiter.size() : nextDelimiter.size();
    while (true) {
        // "--" right after a delimiter marks the closing delimiter, and anything after it is
        // ignored.
        if (body.mid(position, 2) == "--")
            return form;
        // Otherwise the delimiter must be followed directly by CRLF; trailing spaces or any other
        // bytes fail the parse.
        if (body.mid(position, 2) != "\r\n")
            return std::nullopt;
        position += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", position);
        if (headersEnd < 0)
            return std::nullopt;
        Part part;
        bool disposed = false;
        // Header lines are split on LF only, so each keeps a trailing CR, which the trimmed()
        // calls below remove.
        for (const QByteArray &line : body.mid(position, headersEnd - position).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            // Lines without a colon, or starting with one, are skipped.
            if (colon <= 0)
                continue;
            const QByteArray header = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (header == "content-disposition") {
                const auto name = headerParameter(value, "name");
                if (!name)
                    return std::nullopt;
                part.name = QString::fromUtf8(*name);
                // filename is optional; a part without one gets an empty fileName.
                part.fileName = QString::fromUtf8(headerParameter(value, "filename").value_or(""));
                disposed = true;
            } else if (header == "content-type") {
                part.contentType = value;
            }
        }
        if (!disposed)
            return std::nullopt;
        const qsizetype contentStart = headersEnd + 4;
        // A part's content ends at the next CRLF-prefixed delimiter, so the boundary must not
        // occur inside the content.
        const qsizetype contentEnd = body.indexOf(nextDelimiter, contentStart);
        if (contentEnd < 0)
            return std::nullopt;
        part.content = body.mid(contentStart, contentEnd - contentStart);
        form.m_parts.append(part);
        position = contentEnd + nextDelimiter.size();
    }
}

// A linear search, so among duplicate names the earliest part wins. The pointer is valid only
// while this form is alive and unchanged.
const MultipartForm::Part *MultipartForm::find(const QString &name) const
{
    for (const Part &part : m_parts) {
        if (part.name == name)
            return &part;
    }
    return nullptr;
}

} // namespace qv::emulators
