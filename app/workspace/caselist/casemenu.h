#pragma once

#include <QList>
#include <QString>
#include <db_schema/qvcase.h>
#include <widgets/appfonts.h>

class WorkScreenState;

/// One entry of a case row's menu: an action with its label, icon and whether it can be
/// chosen, or a divider.
struct CaseMenuItem
{
    QString value; ///< empty for a divider
    QString labelKey;
    QString label; ///< the translated label (the status item's is computed)
    char32_t icon = 0;
    AppFonts::IconStyle style = AppFonts::IconStyle::Solid;
    bool enabled = false;

    bool isDivider() const { return value.isEmpty(); }
};

/// The case menu of a row, in its order, with each item's enabled rule.
class CaseMenu
{
public:
    static QList<CaseMenuItem> items(const QVCase &qvCase, const WorkScreenState &state);
    /// The item for value among items (a disabled placeholder when there is none).
    static CaseMenuItem find(const QList<CaseMenuItem> &items, const QString &value);
};
