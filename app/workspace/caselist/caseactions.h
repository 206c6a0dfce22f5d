#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <db_schema/qvcase.h>

class WorkScreenState;

/// The actions of the case menu, run on the case of the row whose menu was opened.
///
/// Each action waits for the steps it needs (dialogs, the new draft, the summary page, the
/// ownership change), starts the others without waiting, and then redraws the workspace. An
/// action stops where the workspace is no longer shown.
class CaseActions
{
public:
    /// Runs the menu item value ("newReply", "unlock", "rename", "export", "transfer",
    /// "status", "delete"); an unknown value does nothing.
    static QCoro::Task<> run(QPointer<WorkScreenState> state, QString value, QVCase qvCase);

    static QCoro::Task<> reply(QPointer<WorkScreenState> state, QVCase qvCase);
    static QCoro::Task<> unlock(QPointer<WorkScreenState> state, QVCase qvCase);
    static QCoro::Task<> rename(QPointer<WorkScreenState> state, QVCase qvCase);
    static QCoro::Task<> exportSummary(QPointer<WorkScreenState> state, QVCase qvCase);
    static QCoro::Task<> transfer(QPointer<WorkScreenState> state, QVCase qvCase);
    static void toggleStatus(WorkScreenState &state, QVCase qvCase);
    static QCoro::Task<> remove(QPointer<WorkScreenState> state, QVCase qvCase);
};
