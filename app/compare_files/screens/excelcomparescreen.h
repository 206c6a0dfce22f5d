#pragma once

#include "comparisonscreenframe.h"
#include "excelcomparescreenstate.h"

/// The differences between two workbooks, sheet by sheet.
class ExcelCompareScreen : public ComparisonScreenFrame
{
    Q_OBJECT

public:
    /// Starts the comparison at once; the screen keeps its own copy of the request.
    explicit ExcelCompareScreen(DocComparisonInfo info, QWidget *parent = nullptr);

    const ExcelCompareScreenState &state() const { return m_state; }

private:
    ExcelCompareScreenState m_state;
};
