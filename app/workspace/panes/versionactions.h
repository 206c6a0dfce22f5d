#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <db_schema/qvcase.h>
#include <db_schema/qvversion.h>

class DBServices;
class VersionPanePrompts;
#include <workspace/state/workscreenstate.h>

/// What the version pane does for the person: select a row (marking the user's own receipts
/// read), the four items of a row's menu, and sending a draft.
///
/// The actions take the workspace state by guarded pointer and end quietly when it is gone or
/// no longer shown after a wait. None throws: the service operations report their own failures
/// and complete with neutral results, and the writes started without waiting go through the
/// error boundary. The lists and records they write show through the live queries.
class VersionActions
{
public:
    /// The menu's items are enabled only for a draft of an open case.
    static bool menuEnabled(const QVCase &currentCase, const QVVersion &version);

    /// A tap on row index: marks each of the user's unread records of the version read, in
    /// list order and one after the other, then selects the row in one redraw. A failed mark
    /// still selects.
    static QCoro::Task<> tap(QPointer<WorkScreenState> state, int index, QVVersion version);
    /// The secondary button went down on row index: selects it without marking receipts and
    /// without a redraw.
    static void selectForMenu(WorkScreenState &state, int index, const QVVersion &version);

    /// Runs the menu item value ("addDoc", "attachNote", "addRecipient", "deleteVersion") on
    /// version and redraws the workspace; a disabled or unknown item, or a version of another
    /// case than the current one, does nothing. Every item acts on the version's own ids. prompts
    /// must be valid when the call is made (it is not used after the first wait).
    static QCoro::Task<> runMenuItem(QPointer<WorkScreenState> state, VersionPanePrompts *prompts,
                                     QString value, QVVersion version);

    /// Edits the note; an accepted empty note clears it. The write is not awaited.
    static QCoro::Task<> attachNote(QPointer<WorkScreenState> state, QVVersion version);
    /// Deletes the draft (and unlocks the case), or the whole case when nothing was ever sent
    /// in it, as both the held and the stored case record say; not awaited, with no
    /// confirmation.
    static void deleteDraft(WorkScreenState &state, const QVVersion &version);
    /// Attaches the files picked in the multi-file dialog; not awaited.
    static QCoro::Task<> addDocuments(QPointer<WorkScreenState> state, VersionPanePrompts *prompts,
                                      QVVersion version);
    /// Adds the person with the typed address (trimmed, lower case) as a recipient: a known
    /// user, a registered one, or a guest created for the address after a confirmation.
    /// Someone who already has a record of the version is not added again; a removed record is
    /// restored instead.
    static QCoro::Task<> addRecipient(QPointer<WorkScreenState> state, QVVersion version);

    /// Sends a draft (a sent version is left alone) while the version carries its busy mark:
    /// loads the draft's own records into the state, refuses with the "identicalVersion"
    /// dialog when there is nothing to send, and publishes otherwise, into the case record as
    /// it is stored then. A draft of another case than the current one is not sent. After a
    /// successful send the selected version counts as sent at once.
    static QCoro::Task<> send(QPointer<WorkScreenState> state, QVVersion version);

    /// The address as it is looked up: without surrounding blanks, in lower case.
    static QString normalisedAddress(const QString &typed);

private:
    static QCoro::Task<> deleteDraftOrCase(DBServices *services, QString heldLastVersion,
                                           QVVersion version, QString appDirectory);
};
