/*
 * Builds the text screen and starts its comparison at once.
 */
#include "txtcomparescreen.h"

TxtCompareScreen::TxtCompareScreen(DocComparisonInfo info, QWidget *parent)
    : ComparisonScreenFrame(parent)
    , m_state(std::move(info))
{
    start(m_state.highlightTextDifferences());
}
