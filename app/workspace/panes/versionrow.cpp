/*
 * Builds one row of the version list from a version and the loaded version-user and document
 * records, then derives the row's texts and glyphs from the fields that build() filled. build()
 * walks each list once and keeps only the records whose versionId equals the version's. The
 * display methods read nothing but the row's own fields, so they can be called any number of times
 * after build().
 */
#include "versionrow.h"

#include "paneformat.h"

#include <db_schema/changestatus.h>
#include <localisation/localisation.h>
#include <widgets/brandcolours.h>

VersionRow VersionRow::build(const QVVersion &version, const QString &userId,
                             const QList<QVVersionUser> &versionUsers,
                             const QList<QVVersionDocument> &versionDocuments)
{
    VersionRow row;
    row.version = version;
    row.sent = !version.draft;
    // An empty participants list leaves own false, so a sent version without participants takes
    // the other-author colour.
    row.own = !version.participants.isEmpty() && version.participants.first() == userId;
    if (!row.sent)
        row.colour = BrandColours::draftGoldenrod();
    else
        row.colour = row.own ? BrandColours::purple() : BrandColours::othersPurple();

    // Each matching record adds to info.users whatever its role or status, so the sender's own
    // record is counted here and folderTooltip takes it off again.
    for (const QVVersionUser &record : versionUsers) {
        if (record.versionId != version.versionId)
            continue;
        ++row.info.users;
        if (record.userId == userId && !record.read)
            row.bold = true;
        // Example: sender unread, recipient A read, recipient B unread, recipient C removed and
        // unread gives unreadReceiptCount 1, because the sender and C are skipped.
        if (!record.sender && record.status != ChangeStatus::removed && !record.read)
            ++row.unreadReceiptCount;
    }
    for (const QVVersionDocument &document : versionDocuments) {
        if (document.versionId != version.versionId)
            continue;
        ++row.info.documents;
        // Removed documents still count in info.documents but add no bytes. Example: added 100,
        // modified 50, removed 30 gives documents 3 and size 150.
        if (document.status == ChangeStatus::added || document.status == ChangeStatus::modified)
            row.info.size += document.size;
    }
    return row;
}

PaneGlyph VersionRow::folderGlyph(bool selected)
{
    return selected ? PaneGlyphs::openFolder() : PaneGlyphs::closedFolder();
}

QString VersionRow::folderTooltip() const
{
    // Every version has its sender's record; a list without it must not show a negative
    // number of recipients.
    const qint64 recipients = qMax<qint64>(0, info.users - 1);
    const QString separator = QStringLiteral(": ");
    return translate(QStringLiteral("documents")) + separator + QString::number(info.documents) +
           QLatin1Char('\n') + translate(QStringLiteral("Recipients")) + separator +
           QString::number(recipients) + QLatin1Char('\n') +
           translate(QStringLiteral("labelSize")) + separator + PaneFormat::size(info.size);
}

QString VersionRow::authorText() const
{
    return translate(sent ? QStringLiteral("sentBy") : QStringLiteral("owner")) + QLatin1Char(' ') +
           version.name;
}

QString VersionRow::publishedText() const
{
    return sent ? PaneFormat::dateTime(version.published) : QString();
}

std::optional<PaneGlyph> VersionRow::receiptGlyph() const
{
    if (!sent)
        return std::nullopt;
    // A draft returned nullopt above, so the check mark or minus appears only on sent versions; a
    // single unread recipient is enough for the minus.
    return unreadReceiptCount == 0 ? PaneGlyphs::checkMark() : PaneGlyphs::minus();
}

QString VersionRow::receiptTooltip() const
{
    if (!sent)
        return {};
    if (unreadReceiptCount == 0)
        return translate(QStringLiteral("allRead"));
    // One unread recipient takes its own key; two or more put the number in front of the plural
    // key, e.g. "3 " and the translation.
    if (unreadReceiptCount == 1)
        return translate(QStringLiteral("oneUnreadReceipiant"));
    return QString::number(unreadReceiptCount) + QLatin1Char(' ') +
           translate(QStringLiteral("manyUnreadReceipiants"));
}

std::optional<PaneGlyph> VersionRow::noteGlyph() const
{
    if (version.note.isEmpty())
        return std::nullopt;
    return PaneGlyphs::speechBubble();
}

std::optional<PaneGlyph> VersionRow::sendGlyph() const
{
    if (sent)
        return std::nullopt;
    return PaneGlyphs::share();
}

QString VersionRow::sendTooltip() const
{
    return sent ? QString() : translate(QStringLiteral("sendVersion"));
}
