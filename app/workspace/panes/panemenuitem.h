#pragma once

#include "paneglyph.h"

#include <QList>
#include <QString>

/// One item of a pane row's context menu: the value it hands back, its label, its icon and
/// whether it can be chosen. A divider has an empty value.
struct PaneMenuItem
{
    QString value;
    QString label;
    PaneGlyph icon;
    bool enabled = true;

    static PaneMenuItem divider() { return {}; }
    bool isDivider() const { return value.isEmpty(); }

    friend bool operator==(const PaneMenuItem &, const PaneMenuItem &) = default;
};

using PaneMenu = QList<PaneMenuItem>;
