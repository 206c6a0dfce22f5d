#pragma once

#include <QColor>
#include <QString>

/// How the document and recipient rows show a record's change status.
class ChangeStatusStyle
{
public:
    /// "statusAdded", "statusUpdated", "statusDeleted", and "statusUnchanged" for every other
    /// value (4 and anything unexpected).
    static QString textKey(qint64 status);
    /// Added teal, modified blue, removed red, anything else brand purple.
    static QColor documentColour(qint64 status);
    /// As documents, but a modified recipient stays purple: only documents show the blue.
    static QColor recipientColour(qint64 status);
    /// "undelete" for a removed record, "delete" otherwise.
    static QString deleteLabelKey(qint64 status);
};
