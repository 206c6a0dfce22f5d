/*
 * Maps a record's change status to a translation key, a row colour and a delete-or-undelete label
 * key.
 */
#include "changestatusstyle.h"

#include <db_schema/changestatus.h>
#include <widgets/brandcolours.h>

QString ChangeStatusStyle::textKey(qint64 status)
{
    switch (status) {
    case ChangeStatus::added:
        return QStringLiteral("statusAdded");
    case ChangeStatus::modified:
        return QStringLiteral("statusUpdated");
    case ChangeStatus::removed:
        return QStringLiteral("statusDeleted");
    // Unlisted values fall here, so an unexpected status still shows text instead of failing.
    default:
        return QStringLiteral("statusUnchanged");
    }
}

QColor ChangeStatusStyle::documentColour(qint64 status)
{
    // Only modified differs between documents and recipients; every other status uses the
    // recipient colours.
    if (status == ChangeStatus::modified)
        return BrandColours::modifiedBlue();
    return recipientColour(status);
}

QColor ChangeStatusStyle::recipientColour(qint64 status)
{
    switch (status) {
    case ChangeStatus::added:
        return BrandColours::successTeal();
    case ChangeStatus::removed:
        return BrandColours::errorRed();
    default:
        return BrandColours::purple();
    }
}

QString ChangeStatusStyle::deleteLabelKey(qint64 status)
{
    // For example, a removed record offers "undelete", and every other status offers "delete".
    return status == ChangeStatus::removed ? QStringLiteral("undelete") : QStringLiteral("delete");
}
