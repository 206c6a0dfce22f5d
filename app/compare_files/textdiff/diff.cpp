/*
 * Helpers over a difference list: a readable name for each operation, and either side rebuilt by
 * joining the pieces that belong to it.
 */
#include "diff.h"

namespace qv::textdiff {

QString operationName(Operation operation)
{
    switch (operation) {
    case Operation::Delete:
        return QStringLiteral("DELETE");
    case Operation::Insert:
        return QStringLiteral("INSERT");
    case Operation::Equal:
        // Equal, and any value outside the three cases, falls through to "EQUAL".
        break;
    }
    return QStringLiteral("EQUAL");
}

QString sourceText(const DiffList &diffs)
{
    QString text;
    for (const Diff &diff : diffs) {
        if (diff.operation != Operation::Insert)
            text += diff.text;
    }
    return text;
}

QString targetText(const DiffList &diffs)
{
    QString text;
    for (const Diff &diff : diffs) {
        if (diff.operation != Operation::Delete)
            text += diff.text;
    }
    return text;
}

} // namespace qv::textdiff
