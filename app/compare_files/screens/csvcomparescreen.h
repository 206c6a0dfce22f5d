#pragma once

#include "comparisonscreenframe.h"
#include "csvcomparescreenstate.h"

/// The differences between two CSV files, row by row and field by field.
class CSVCompareScreen : public ComparisonScreenFrame
{
    Q_OBJECT

public:
    /// Starts the comparison at once; the screen keeps its own copy of the request.
    explicit CSVCompareScreen(DocComparisonInfo info, QWidget *parent = nullptr);

    const CSVCompareScreenState &state() const { return m_state; }

private:
    CSVCompareScreenState m_state;
};
