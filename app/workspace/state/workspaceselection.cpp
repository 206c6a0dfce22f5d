/*
 * Keeps the workspace's case and version selection consistent: selecting or clearing a case always
 * clears the version too, while selecting a version leaves the case as it is, so a version id
 * never outlives the case it was chosen under.
 */
#include "workspaceselection.h"

void WorkspaceSelection::reset()
{
    selectedCaseIndex = -1;
    selectedCaseId = none();
    resetVersion();
}

void WorkspaceSelection::resetVersion()
{
    selectedVersionIndex = -1;
    selectedVersionId = none();
}

void WorkspaceSelection::selectCase(int index, const QString &caseId)
{
    selectedCaseIndex = index;
    selectedCaseId = caseId;
    resetVersion();
}

void WorkspaceSelection::selectVersion(int index, const QString &versionId)
{
    selectedVersionIndex = index;
    selectedVersionId = versionId;
}
