/*
 * Sheet lookups scan the list in workbook order. A name must match exactly, and the first sheet
 * with it is returned.
 */
#include "workbook.h"

namespace qv::readers {

QStringList Workbook::sheetNames() const
{
    QStringList names;
    names.reserve(m_sheets.size());
    for (const WorkbookSheet &sheet : m_sheets)
        names.append(sheet.name());
    return names;
}

const WorkbookSheet *Workbook::sheet(const QString &name) const
{
    for (const WorkbookSheet &candidate : m_sheets) {
        if (candidate.name() == name)
            return &candidate;
    }
    return nullptr;
}

} // namespace qv::readers
