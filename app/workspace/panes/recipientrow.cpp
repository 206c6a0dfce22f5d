/*
 * Builds and formats one recipient-pane row from a version-user record. build resolves the person
 * against the known users and fixes the read flag once. Every text, glyph and tooltip accessor
 * then derives from those three fields. sortedByReceived orders the records before any rows are
 * built.
 */
#include "recipientrow.h"

#include "changestatusstyle.h"
#include "paneformat.h"

#include <algorithm>
#include <localisation/localisation.h>

RecipientRow RecipientRow::build(const QVVersionUser &record, const QList<QVUser> &knownUsers,
                                 bool versionIsDraft)
{
    RecipientRow row;
    row.record = record;
    // Searching from the end means that when knownUsers holds two entries with the same userId,
    // the later one wins.
    const auto found =
        std::find_if(knownUsers.crbegin(), knownUsers.crend(),
                     [&](const QVUser &user) { return user.userId == record.userId; });
    if (found != knownUsers.crend())
        row.person = *found;
    else if (!knownUsers.isEmpty())
        row.person = knownUsers.first();
    // A draft never counts as read, whatever the record says, so its receivedText is empty and its
    // glyph is the minus.
    row.read = !versionIsDraft && record.read;
    return row;
}

QList<QVVersionUser> RecipientRow::sortedByReceived(QList<QVVersionUser> records)
{
    // stable_sort keeps records with equal received times in their incoming order rather than
    // reshuffling them.
    std::stable_sort(
        records.begin(), records.end(),
        [](const QVVersionUser &a, const QVVersionUser &b) { return a.received < b.received; });
    return records;
}

QColor RecipientRow::colour() const
{
    return ChangeStatusStyle::recipientColour(record.status);
}

QString RecipientRow::iconTooltip() const
{
    const QString separator = QStringLiteral(": ");
    return translate(ChangeStatusStyle::textKey(record.status)) + QLatin1Char('\n') +
           translate(QStringLiteral("email")) + separator + person.email + QLatin1Char('\n') +
           translate(QStringLiteral("company")) + separator + person.company + QLatin1Char('\n') +
           translate(QStringLiteral("telephone")) + separator + person.telephone;
}

QString RecipientRow::nameText() const
{
    return person.firstName + QLatin1Char(' ') + person.lastName;
}

QString RecipientRow::receivedText() const
{
    return read ? PaneFormat::dateTime(record.received) : QString();
}

PaneGlyph RecipientRow::readGlyph() const
{
    return read ? PaneGlyphs::checkMark() : PaneGlyphs::minus();
}

QString RecipientRow::readTooltip() const
{
    return translate(read ? QStringLiteral("read") : QStringLiteral("notRead"));
}

QString RecipientRow::deleteLabel() const
{
    return translate(ChangeStatusStyle::deleteLabelKey(record.status));
}
