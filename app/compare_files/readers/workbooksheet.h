#pragma once

#include "cellvalue.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace qv::readers {

/// A cell as read from the file, at its 0-based position.
struct SheetCell
{
    int row = 0;
    int column = 0;
    std::optional<CellValue> value; ///< nothing for a cell without value
};

/// One sheet of a workbook: a grid of rowCount() by columnCount() cells, each empty or holding
/// a value. The grid reaches the last row and the last column that hold a cell in the file, a
/// cell without value included.
class WorkbookSheet
{
public:
    WorkbookSheet() = default;
    /// The cells in any order; of several cells at one position the last one counts.
    WorkbookSheet(QString name, std::vector<SheetCell> cells);

    const QString &name() const { return m_name; }
    int rowCount() const { return m_rowCount; }
    int columnCount() const { return m_columnCount; }
    /// Number of cells in the grid, rowCount() times columnCount().
    qint64 gridSize() const { return qint64(m_rowCount) * m_columnCount; }

    /// The value at a 0-based position; nothing for an empty cell, a cell without value or a
    /// position outside the grid.
    std::optional<CellValue> cell(int row, int column) const;

    /// Exactly columnCount() cells of the 0-based row, in column order.
    QList<std::optional<CellValue>> row(int row) const;

    /// The rows as the comparison shows them: for each row a line feed, then for each cell its
    /// text followed by a tab, or two tabs for an empty cell or a cell without value.
    QString tabbedText() const;

    friend bool operator==(const WorkbookSheet &a, const WorkbookSheet &b);

private:
    std::vector<SheetCell>::const_iterator rowStart(int row) const;

    QString m_name;
    int m_rowCount = 0;
    int m_columnCount = 0;
    std::vector<SheetCell> m_cells; // by row, then column; one per position
};

} // namespace qv::readers
