/*
 * Turns error renderings into texts for display.
 */
#include "errortexts.h"

#include <QRegularExpression>
#include <db_services/serviceerror.h>

namespace ErrorTexts {

QString withoutBracketedParts(const QString &rendering)
{
    // The lazy .*? removes each bracketed span on its own, so "a [x] b [y]" becomes "a  b ."
    static const QRegularExpression bracketed(QStringLiteral("\\[.*?\\]"));
    QString text = rendering;
    text.remove(bracketed);
    return text + QLatin1Char('.');
}

QString current()
{
    return currentErrorText();
}

} // namespace ErrorTexts
