/*
 * Builds a case row's menu as a fixed list of ten entries, three of them dividers. Each action's
 * enabled flag is derived from the case and the signed-in user. find looks an entry up by its
 * value.
 */
#include "casemenu.h"

#include "caserowvalues.h"

#include <localisation/localisation.h>
#include <workspace/state/workscreenstate.h>

namespace {

using Style = AppFonts::IconStyle;

CaseMenuItem item(const char *value, const char *labelKey, char32_t icon, Style style, bool enabled)
{
    CaseMenuItem entry;
    entry.value = QLatin1String(value);
    entry.labelKey = QLatin1String(labelKey);
    // The status item has no key of its own: its label is the row's status text.
    if (!entry.labelKey.isEmpty())
        entry.label = translate(entry.labelKey);
    entry.icon = icon;
    entry.style = style;
    entry.enabled = enabled;
    return entry;
}

} // namespace

QList<CaseMenuItem> CaseMenu::items(const QVCase &qvCase, const WorkScreenState &state)
{
    const CaseRowValues row = CaseRowValues::of(qvCase, state);
    const bool own = row.own;
    // Replying needs an unlocked, open case and a payment status of 0, whoever owns the case.
    const bool replyable = !qvCase.locked && qvCase.open && state.userRecord.paymentStatus == 0;

    CaseMenuItem status = item("status", "", row.statusIcon, Style::Solid, own);
    // The key follows whether the case is open, while the label shown is the row's status text.
    status.labelKey = qvCase.open ? QStringLiteral("archive") : QStringLiteral("reopenCase");
    status.label = row.statusLabel;

    return {
        item("newReply", "replyAll", 0xF14D, Style::Regular, replyable),
        CaseMenuItem{},
        item("unlock", "unlock", 0xF13E, Style::Solid, own && qvCase.locked),
        item("rename", "rename", 0xF044, Style::Regular, own && qvCase.open),
        CaseMenuItem{},
        item("export", "exportSummary", 0xF1C6, Style::Regular, true),
        item("transfer", "transferOwnership", 0xF074, Style::Solid, own && qvCase.open),
        CaseMenuItem{},
        status,
        item("delete", "delete", 0xF2ED, Style::Regular, own),
    };
}

CaseMenuItem CaseMenu::find(const QList<CaseMenuItem> &items, const QString &value)
{
    for (const CaseMenuItem &entry : items) {
        if (entry.value == value)
            return entry;
    }
    // A default item has an empty value and enabled false, so a value missing from the menu counts
    // as disabled.
    return {};
}
