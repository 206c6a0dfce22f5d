#pragma once

#include <QString>

/// Which case and version the workspace has selected: the rows (which only choose the row that
/// shows an open folder) and the ids (which feed the version, document and recipient queries).
struct WorkspaceSelection
{
    /// The id that stands for "nothing selected".
    static QString none() { return QStringLiteral("-1"); }

    int selectedCaseIndex = -1;
    int selectedVersionIndex = -1;
    QString selectedCaseId = none();
    QString selectedVersionId = none();

    /// Nothing selected; the lower panes and the version pane empty.
    void reset();
    /// No version selected; the case stays.
    void resetVersion();
    /// Selects the case in row index and clears the version selection.
    void selectCase(int index, const QString &caseId);
    void selectVersion(int index, const QString &versionId);

    bool hasCase() const { return selectedCaseId != none(); }
    bool hasVersion() const { return selectedVersionId != none(); }

    friend bool operator==(const WorkspaceSelection &, const WorkspaceSelection &) = default;
};
