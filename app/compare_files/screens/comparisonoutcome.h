#pragma once

#include "comparisonspan.h"

#include <QString>

/// How a comparison computation ended: with a view, without a result, or with an error whose
/// text the screen shows after "Error: ".
class ComparisonOutcome
{
public:
    enum class Kind
    {
        Ready,
        NoData,
        Failed,
    };

    static ComparisonOutcome ready(ComparisonView view)
    {
        ComparisonOutcome outcome(Kind::Ready);
        outcome.m_view = std::move(view);
        return outcome;
    }
    static ComparisonOutcome noData() { return ComparisonOutcome(Kind::NoData); }
    static ComparisonOutcome failed(QString error)
    {
        ComparisonOutcome outcome(Kind::Failed);
        outcome.m_error = std::move(error);
        return outcome;
    }

    Kind kind() const { return m_kind; }
    /// Only for Ready.
    const ComparisonView &view() const { return m_view; }
    /// Only for Failed.
    const QString &error() const { return m_error; }

private:
    explicit ComparisonOutcome(Kind kind)
        : m_kind(kind)
    {}

    Kind m_kind;
    ComparisonView m_view;
    QString m_error;
};
