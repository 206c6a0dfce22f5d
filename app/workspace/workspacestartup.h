#pragma once

#include "updatecheck.h"

#include <QCoroTask>
#include <QPointer>

class WorkScreenState;

/// What the workspace does once after its first frame: the documents folder, the user's
/// record with the new last-login time, the payment status and its warning, the update check,
/// the unread cases, the tray icon and the interface language.
///
/// Each step waits for the one before; the sequence stops when the state is gone or, at a
/// step that shows something, when the workspace is no longer shown.
class WorkspaceStartup
{
public:
    /// Registers run() to start after the next frame of state.
    static void schedule(WorkScreenState &state, UpdateCheck::Downloader downloader = {});
    static QCoro::Task<> run(QPointer<WorkScreenState> state,
                             UpdateCheck::Downloader downloader = {});

private:
    static QCoro::Task<> decidePaymentStatus(QPointer<WorkScreenState> state);
};
