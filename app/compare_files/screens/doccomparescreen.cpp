/*
 * Builds the DOCX screen and starts its comparison of the request's two files.
 */
#include "doccomparescreen.h"

DocCompareScreen::DocCompareScreen(DocComparisonInfo info, QWidget *parent)
    : ComparisonScreenFrame(parent)
    , m_state(std::move(info))
{
    start(m_state.highlightTextDifferences(m_state.info().oldFile, m_state.info().newFile));
}
