#pragma once

#include "seedcolorscheme.h"

#include <QPalette>
#include <QString>

class QWidget;

/// The application's theme: the colour scheme of the seed 0xFF03F59D, the default font family
/// "quorvel", raised buttons in brand purple with accent green text (corners 8), the
/// navigation bar in deep purple with accent green labels.
///
/// It is applied to the root view and everything below it, not to the application object,
/// whose palette stays the platform's. Every QPushButton below the root is a raised button; a
/// widget named "navigationBar" gets the navigation bar's background, and its labels and tool
/// buttons the bar's label look ("quorvel-Regular" 12.5).
class AppTheme
{
public:
    static QColor seed() { return QColor::fromRgba(0xFF03F59D); }
    static SeedColorScheme scheme();
    static QPalette palette();
    static QString styleSheet();
    static void apply(QWidget *root);
};
