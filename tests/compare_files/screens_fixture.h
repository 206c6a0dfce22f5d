#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <compare_files/screens/comparisonspan.h>
#include <compare_files/screens/comparisontexts.h>
#include <compare_files/screens/doccomparisoninfo.h>
#include <utility>

class ComparisonScreenFrame;
class QTextDocument;

namespace screens_test {

/// Cells of a sheet by row; an empty text leaves the cell out, a text that parses as a
/// number is stored as one, anything else as an inline string.
using SheetRows = QList<QStringList>;
using Sheets = QList<std::pair<QString, SheetRows>>;

QByteArray docx(const QStringList &paragraphs);
QByteArray xlsx(const Sheets &sheets);

/// Fixed texts for the computations, independent of the translation files.
ComparisonTexts fixedTexts();

/// A request for report.<extension> between version "old" (1 March 2026, 12:05 UTC) and
/// version "new" (15 July 2026, 08:30 UTC), for the two files.
DocComparisonInfo requestFor(const QString &extension, const QString &oldFile,
                             const QString &newFile);

/// A run of the shown rich text as a person sees it.
struct ShownRun
{
    QString text;
    QColor colour;
    int weight = 0;
    bool struckOut = false;

    friend bool operator==(const ShownRun &, const ShownRun &) = default;
};

/// The runs of the document, neighbouring runs of one look joined, paragraph ends as "\n".
QList<ShownRun> shownRuns(const QTextDocument *document);

/// Processes events until the screen has left its activity indicator (or a generous bound).
bool waitUntilShown(ComparisonScreenFrame *screen);

/// Files in a temporary folder.
class Files
{
public:
    QString write(const QString &name, const QByteArray &content);
    QString missing(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

std::ostream &operator<<(std::ostream &out, const ShownRun &run);

} // namespace screens_test

std::ostream &operator<<(std::ostream &out, const ComparisonSpan &span);
