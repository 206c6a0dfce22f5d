#pragma once

#include <QString>
#include <db_schema/qvcase.h>
#include <db_schema/qvversion.h>

/// The values of the workspace state that a document action reads, taken when the menu of a
/// document row closes with a choice.
struct WorkspaceDocumentContext
{
    QVCase currentCase;       ///< the case last tapped or right-clicked
    QVVersion currentVersion; ///< the version whose documents the pane lists
    QString selectedCaseId;
    QString selectedVersionId;
    QString appDirectory; ///< the root of the local document cache
};
