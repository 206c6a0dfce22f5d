#pragma once

#include <QCoroTask>
#include <QPointer>

class WorkScreenState;

/// What the workspace's frame does for its own controls: the search, the new case, the
/// sign-out, the profile, the active/archived switch, the inbox and the navigation bar.
class WorkspaceActions
{
public:
    /// Searches the user's cases of the current filter for the search text (trimmed); the
    /// results replace the live list while they are not empty. Resets the selection.
    static QCoro::Task<> handleSearch(QPointer<WorkScreenState> state);
    /// Asks for a name, creates the case with the user as its only participant and opens a
    /// draft in it; then resets the selection and the search.
    static QCoro::Task<> newCase(QPointer<WorkScreenState> state);
    /// Pushes the account page and, when it has closed, reads the user's record again.
    static QCoro::Task<> openProfile(QPointer<WorkScreenState> state);
    static void signOut(WorkScreenState &state);
    /// The active/archived switch turned to showOpenCases.
    static void setShowOpenCases(WorkScreenState &state, bool showOpenCases);
    /// A tap on the inbox; does nothing while no unread version waits.
    static void toggleInbox(WorkScreenState &state);
    static void selectNavigation(WorkScreenState &state, int index);
    /// Whether the new-case control is shown.
    static bool canCreateCase(const WorkScreenState &state);
};
