#pragma once

#include "comparisonscreenframe.h"
#include "doccomparescreenstate.h"

/// The differences between the plain texts of two DOCX documents.
class DocCompareScreen : public ComparisonScreenFrame
{
    Q_OBJECT

public:
    /// Starts the comparison at once; the screen keeps its own copy of the request.
    explicit DocCompareScreen(DocComparisonInfo info, QWidget *parent = nullptr);

    const DocCompareScreenState &state() const { return m_state; }

private:
    DocCompareScreenState m_state;
};
