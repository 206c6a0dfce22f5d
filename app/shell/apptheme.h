#pragma once

#include "seedcolorscheme.h"

#include <QList>
#include <QPalette>
#include <QString>

class QWidget;

/// The application's theme: the colour scheme of the seed 0xFF03F59D, the default font family
/// "quorvel", raised buttons in brand purple with accent green text (corners 8), the
/// navigation bar in deep purple with accent green labels, one look for every menu, and a
/// focus ring on the focused button and dropdown.
///
/// It is applied to the root view and everything below it, not to the application object,
/// whose palette stays the platform's. Every QPushButton below the root is a raised button; a
/// widget named "navigationBar" gets the navigation bar's background, and its labels and tool
/// buttons the bar's label look ("quorvel-Regular" 12.5).
class AppTheme
{
public:
    /// A text colour on the background it is drawn on; large text (18 pt, or 14 pt bold) needs
    /// less contrast than normal text.
    struct ColourPair
    {
        QString role;
        QColor text;
        QColor background;
        bool largeText = false;
    };

    static QColor seed() { return QColor::fromRgba(0xFF03F59D); }
    static SeedColorScheme scheme();
    static QPalette palette();
    static QString styleSheet();
    static void apply(QWidget *root);
    /// Every text and background pair that the style sheet draws beside the palette's roles.
    static QList<ColourPair> styleSheetPairs();
};
