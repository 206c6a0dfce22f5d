#pragma once

#include "paneglyph.h"

#include <QColor>
#include <QList>
#include <QString>
#include <db_schema/qvversion.h>
#include <db_schema/qvversiondocument.h>
#include <db_schema/qvversionuser.h>
#include <db_services/versioninfo.h>
#include <optional>

/// What one row of the version list shows, computed from the lists the version pane loaded.
/// Records belong to the row when their versionId is the version's.
struct VersionRow
{
    QVVersion version;
    /// The version is no longer a draft.
    bool sent = false;
    /// The user is the version's author (its first participant).
    bool own = false;
    /// The user has an unread record for the version.
    bool bold = false;
    /// Draft goldenrod, own sent purple, sent by another light purple.
    QColor colour;
    /// Every document record, every version-user record (sender and removed ones included),
    /// and the bytes of the added and modified documents.
    VersionInfo info;
    /// Recipients (not the sender) that are not removed and have not read the version.
    int unreadReceiptCount = 0;

    static VersionRow build(const QVVersion &version, const QString &userId,
                            const QList<QVVersionUser> &versionUsers,
                            const QList<QVVersionDocument> &versionDocuments);

    /// The open folder for the selected row, else the closed one.
    static PaneGlyph folderGlyph(bool selected);
    /// Three lines: documents, recipients (every record but the sender's) and size.
    QString folderTooltip() const;
    /// "sentBy" or "owner", a blank and the author's name.
    QString authorText() const;
    /// The publication time of a sent version; empty for a draft.
    QString publishedText() const;
    /// The check mark when every recipient has read, the minus otherwise; nothing for a draft.
    std::optional<PaneGlyph> receiptGlyph() const;
    /// "allRead", "oneUnreadReceipiant" or the count and "manyUnreadReceipiants"; empty for a
    /// draft.
    QString receiptTooltip() const;
    /// The speech bubble when the version has a note (its tooltip is the note).
    std::optional<PaneGlyph> noteGlyph() const;
    /// The share glyph of a draft, which sends it; nothing for a sent version.
    std::optional<PaneGlyph> sendGlyph() const;
    /// "sendVersion" for a draft, empty otherwise.
    QString sendTooltip() const;
};
