/*
 * Derives what a case-list row shows from the workspace state: ownership and unread flags, the
 * owner and lock tooltips, and the archive-or-reopen label and glyph. of() computes all of these
 * at once, and the two date helpers format the timestamps on their own.
 */
#include "caserowvalues.h"

#include <localisation/localisation.h>
#include <workspace/state/workscreenstate.h>

namespace {

QString key(const char *name)
{
    return translate(QLatin1String(name));
}

} // namespace

CaseRowValues CaseRowValues::of(const QVCase &qvCase, const WorkScreenState &state)
{
    CaseRowValues values;
    const QVUser &user = state.userRecord;
    // value(0) returns an empty string when there are no participants, and the isEmpty test keeps
    // such a case from matching a user whose id is also empty.
    const QString owner = qvCase.participants.value(0);
    values.own = !qvCase.participants.isEmpty() && owner == user.userId;
    values.unread = state.unreadCaseIds.contains(qvCase.caseId);

    if (values.own) {
        values.ownerTooltip = key("owner") + QStringLiteral(": ") + key("you");
    } else {
        // The search runs from the end, so when knownUsers holds the owner more than once the last
        // entry names them; with no match the tooltip stays empty.
        for (auto it = state.knownUsers.crbegin(); it != state.knownUsers.crend(); ++it) {
            if (it->userId == owner) {
                values.ownerTooltip = key("owner") + QStringLiteral(": ") + it->firstName +
                                      QLatin1Char(' ') + it->lastName;
                break;
            }
        }
    }

    if (qvCase.locked) {
        const QString self = user.firstName + QLatin1Char(' ') + user.lastName;
        // The lock owner is compared with the user's first and last names joined by one space; any
        // other text is shown as stored.
        values.lockTooltip = qvCase.lockOwner == self ? key("you") : qvCase.lockOwner;
    }

    values.statusLabel = qvCase.open ? key("archive") : key("reopenCase");
    values.statusIcon = qvCase.open ? 0xF187 : 0xF49E;
    return values;
}

QString CaseRowValues::createdText(const QVCase &qvCase)
{
    return qvCase.created.toLocalDateTime().toString(QStringLiteral("dd/MM/yyyy"));
}

QString CaseRowValues::updatedText(const QVCase &qvCase)
{
    return qvCase.updated.toLocalDateTime().toString(QStringLiteral("         dd/MM/yyyy, HH:mm"));
}
