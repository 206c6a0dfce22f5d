#pragma once

#include "csvfield.h"
#include "readresult.h"

#include <QStringView>

namespace qv::readers {

/// Reads comma-separated values.
///
/// Fields are separated by ",", rows end with CR LF (a lone CR or LF is part of the field).
/// A field that starts with a double quote is quoted: it runs to the next lone double quote,
/// holds separators and line ends as text, and "" inside it stands for one quote. Invalid
/// quoting is accepted as text: a quote inside an unquoted field is kept, text after a
/// closing quote is added to the field, and a quote that is never closed takes the rest of the
/// input. An unquoted field that is a number (NumberText::fromText) becomes a number in its own
/// text form. A CR LF at the very end ends the last row without starting another; an empty line
/// elsewhere is a row of one field without value.
class CsvReader
{
public:
    static QList<CsvRow> parse(QStringView text);

    /// The file read whole as UTF-8 text, then parsed.
    static ReadResult<QList<CsvRow>> readFile(const QString &path);

    /// The rows as the comparison shows them: for each row a line feed, then for each field its
    /// text followed by a tab, or two tabs for a field without value.
    static QString tabbedText(const QList<CsvRow> &rows);
};

} // namespace qv::readers
