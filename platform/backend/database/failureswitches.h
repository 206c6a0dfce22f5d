#pragma once

#include "databaseerror.h"

#include <QList>
#include <QString>
#include <optional>

namespace qv::backend {

/// The calls of the store that tests can make fail.
enum class Operation
{
    Set,
    Update,
    Delete,
    Get,
    Query,
    Listen
};

/// Test-only switches that make chosen store calls fail; all off unless a test turns them on.
///
/// A switch names an operation and a path: the document path for set, update, delete and get,
/// the collection path for queries and live queries (Listen: every delivery of a live query,
/// the first one and those after changes). An empty path matches every path.
class FailureSwitches
{
public:
    /// The next matching call fails with code and message (a standard message when empty).
    void failNext(Operation operation, const QString &path, const QString &code,
                  const QString &message = {});
    /// Every matching call fails until clear().
    void failAll(Operation operation, const QString &path, const QString &code,
                 const QString &message = {});
    void clear();

    /// The failure for a call, if a switch matches; a one-shot switch is used up by it.
    std::optional<DatabaseError> take(Operation operation, const QString &path);

private:
    struct Switch
    {
        Operation operation;
        QString path;
        QString code;
        QString message;
        bool once;
    };
    QList<Switch> m_switches;
};

} // namespace qv::backend
