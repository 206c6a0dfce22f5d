#pragma once

#include "paneglyph.h"

#include <QColor>
#include <QList>
#include <QString>
#include <db_schema/qvuser.h>
#include <db_schema/qvversionuser.h>

/// What one row of the recipient list shows for a version-user record.
struct RecipientRow
{
    QVVersionUser record;
    /// The person the record names, or the first known user when that person is not known.
    QVUser person;
    /// The version is sent and the recipient has read it.
    bool read = false;

    /// knownUsers may be empty (before the version pane has loaded); the person is then empty.
    static RecipientRow build(const QVVersionUser &record, const QList<QVUser> &knownUsers,
                              bool versionIsDraft);
    /// Oldest receipt first; equal times keep the query's order.
    static QList<QVVersionUser> sortedByReceived(QList<QVVersionUser> records);

    QColor colour() const;
    /// Status, then "email", "company" and "telephone" of the person, one line each.
    QString iconTooltip() const;
    QString nameText() const;
    /// The time of reading for a read row; empty otherwise.
    QString receivedText() const;
    PaneGlyph readGlyph() const;
    QString readTooltip() const;
    QString deleteLabel() const;
};
