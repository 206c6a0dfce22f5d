#pragma once

#include "comparisonopener.h"

#include <QPointer>

class ComparisonScreenFrame;
class QStackedWidget;
class QWidget;

/// Creates the comparison screen of a kind for a request.
class ComparisonScreens
{
public:
    static ComparisonScreenFrame *create(ComparisonScreenKind kind, DocComparisonInfo info,
                                         QWidget *parent = nullptr);
};

/// Opens comparison screens on a navigation stack: each is pushed on top and removed again,
/// returning to the screen below, when its back control is pressed.
class StackComparisonOpener : public ComparisonOpener
{
public:
    explicit StackComparisonOpener(QStackedWidget *navigator);

    void open(ComparisonScreenKind kind, DocComparisonInfo info) override;

private:
    QPointer<QStackedWidget> m_navigator;
};
