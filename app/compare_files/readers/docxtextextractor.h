#pragma once

#include "readresult.h"
#include "ziparchive.h"

#include <QByteArray>
#include <QString>

namespace qv::readers {

/// The plain text of a DOCX document's main body (word/document.xml).
///
/// Each paragraph gives one line, paragraphs are joined by line feeds (none after the last);
/// table cells are paragraphs too. Within a paragraph the text runs are joined as they are, a
/// tab gives a tab character and a line, page or column break a line feed. Text that is no
/// longer there (tracked deletions), field instructions, properties and the fallback copies of
/// drawings are left out. A paragraph inside another one (a text box) comes out as its own
/// line, before the rest of the paragraph that holds it.
class DocxTextExtractor
{
public:
    /// The text, or an error when the bytes are not a DOCX document or it is damaged.
    static ReadResult<QString> extract(const QByteArray &bytes, ZipArchive::Limits limits);
    static ReadResult<QString> extract(const QByteArray &bytes)
    {
        return extract(bytes, ZipArchive::Limits());
    }
};

} // namespace qv::readers
