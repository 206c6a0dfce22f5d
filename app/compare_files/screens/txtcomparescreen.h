#pragma once

#include "comparisonscreenframe.h"
#include "txtcomparescreenstate.h"

/// The differences between two plain texts (or the text forms of two PDF documents).
class TxtCompareScreen : public ComparisonScreenFrame
{
    Q_OBJECT

public:
    /// Starts the comparison at once; the screen keeps its own copy of the request.
    explicit TxtCompareScreen(DocComparisonInfo info, QWidget *parent = nullptr);

    const TxtCompareScreenState &state() const { return m_state; }

private:
    TxtCompareScreenState m_state;
};
