/*
 * Builds the workbook screen and starts its sheet-by-sheet comparison at once.
 */
#include "excelcomparescreen.h"

ExcelCompareScreen::ExcelCompareScreen(DocComparisonInfo info, QWidget *parent)
    : ComparisonScreenFrame(parent)
    , m_state(std::move(info))
{
    start(m_state.highlightTextDifferences());
}
