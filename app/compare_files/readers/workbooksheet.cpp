/*
 * The constructor sorts cells given in any order by row, then column, keeps one cell per position
 * and derives the grid's extent. Lookups binary-search for a row's first cell and scan within the
 * row. tabbedText walks the list once alongside the rows.
 */
#include "workbooksheet.h"

#include <algorithm>

namespace qv::readers {

namespace {

bool before(int row1, int column1, int row2, int column2)
{
    return row1 < row2 || (row1 == row2 && column1 < column2);
}

} // namespace

WorkbookSheet::WorkbookSheet(QString name, std::vector<SheetCell> cells)
    : m_name(std::move(name))
{
    const auto less = [](const SheetCell &a, const SheetCell &b) {
        return before(a.row, a.column, b.row, b.column);
    };
    // stable_sort keeps cells at one position in their input order, so the overwrite below keeps
    // the last of them.
    if (!std::is_sorted(cells.cbegin(), cells.cend(), less))
        std::stable_sort(cells.begin(), cells.end(), less);
    m_cells.reserve(cells.size());
    for (SheetCell &cell : cells) {
        // Negative positions are dropped and do not widen the grid.
        if (cell.row < 0 || cell.column < 0)
            continue;
        if (!m_cells.empty() && m_cells.back().row == cell.row &&
            m_cells.back().column == cell.column)
            m_cells.back() = std::move(cell);
        else
            m_cells.push_back(std::move(cell));
        // A cell without value widens the grid too: one at row 4, column 2 alone gives a 5 by 3
        // grid.
        m_rowCount = std::max(m_rowCount, m_cells.back().row + 1);
        m_columnCount = std::max(m_columnCount, m_cells.back().column + 1);
    }
}

std::vector<SheetCell>::const_iterator WorkbookSheet::rowStart(int row) const
{
    return std::lower_bound(m_cells.cbegin(), m_cells.cend(), row,
                            [](const SheetCell &cell, int wanted) { return cell.row < wanted; });
}

std::optional<CellValue> WorkbookSheet::cell(int row, int column) const
{
    for (auto it = rowStart(row); it != m_cells.cend() && it->row == row; ++it) {
        if (it->column == column)
            return it->value;
    }
    return std::nullopt;
}

QList<std::optional<CellValue>> WorkbookSheet::row(int row) const
{
    // A row outside the grid gives columnCount() empty slots. Inside the grid, every stored column
    // is below columnCount(), so the indexing below stays in range.
    QList<std::optional<CellValue>> cells(m_columnCount);
    if (row < 0 || row >= m_rowCount)
        return cells;
    for (auto it = rowStart(row); it != m_cells.cend() && it->row == row; ++it)
        cells[it->column] = it->value;
    return cells;
}

QString WorkbookSheet::tabbedText() const
{
    QString text;
    auto it = m_cells.cbegin();
    for (int r = 0; r < m_rowCount; ++r) {
        text += QLatin1Char('\n');
        int column = 0;
        // The iterator carries over between rows because the cells are sorted. In a 2-column grid,
        // a row holding only "x" at column 1 gives a line feed, two tabs, "x" and a tab.
        for (; it != m_cells.cend() && it->row == r; ++it) {
            for (; column < it->column; ++column)
                text += QLatin1String("\t\t");
            if (it->value)
                text += it->value->text + QLatin1Char('\t');
            else
                text += QLatin1String("\t\t");
            ++column;
        }
        for (; column < m_columnCount; ++column)
            text += QLatin1String("\t\t");
    }
    return text;
}

bool operator==(const WorkbookSheet &a, const WorkbookSheet &b)
{
    if (a.m_name != b.m_name || a.m_rowCount != b.m_rowCount || a.m_columnCount != b.m_columnCount)
        return false;
    for (int r = 0; r < a.m_rowCount; ++r) {
        if (a.row(r) != b.row(r))
            return false;
    }
    return true;
}

} // namespace qv::readers
