#pragma once

#include "workbooksheet.h"

#include <QStringList>

namespace qv::readers {

/// A workbook's worksheets in the order the workbook lists them, each under its own name.
class Workbook
{
public:
    const QList<WorkbookSheet> &sheets() const { return m_sheets; }
    int sheetCount() const { return int(m_sheets.size()); }
    QStringList sheetNames() const;

    /// The sheet of exactly that name, or nullptr.
    const WorkbookSheet *sheet(const QString &name) const;

    void appendSheet(WorkbookSheet sheet) { m_sheets.append(std::move(sheet)); }

private:
    QList<WorkbookSheet> m_sheets;
};

} // namespace qv::readers
