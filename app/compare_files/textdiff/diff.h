#pragma once

#include <QList>
#include <QString>

namespace qv::textdiff {

/// What one piece of a difference does to the older text to reach the newer one.
enum class Operation
{
    Delete, ///< the text is only in the older text
    Insert, ///< the text is only in the newer text
    Equal,  ///< the text is in both
};

/// One piece of a difference: an operation and the UTF-16 text it applies to.
struct Diff
{
    Operation operation = Operation::Equal;
    QString text;

    friend bool operator==(const Diff &, const Diff &) = default;
};

} // namespace qv::textdiff

Q_DECLARE_TYPEINFO(qv::textdiff::Diff, Q_RELOCATABLE_TYPE);

namespace qv::textdiff {

/// A difference in text order.
using DiffList = QList<Diff>;

/// "DELETE", "INSERT" or "EQUAL", for diagnostics and test output.
QString operationName(Operation operation);

/// The older text: every Equal and Delete piece joined.
QString sourceText(const DiffList &diffs);

/// The newer text: every Equal and Insert piece joined.
QString targetText(const DiffList &diffs);

} // namespace qv::textdiff
