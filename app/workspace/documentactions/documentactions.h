#pragma once

#include "comparisonlauncher.h"
#include "workspacedocumentcontext.h"

#include <QCoroTask>
#include <QString>
#include <db_schema/qvversiondocument.h>

class ComparisonOpener;
class DocumentActionPrompts;
class DocumentActionServices;

/// The actions of a document row's context menu: "update", "compare", "export" and
/// "delete" (which undeletes a removed record).
///
/// The services, prompts and opener are not owned and must outlive every action started.
/// No action throws; failures of the service operations are reported by those operations.
///
/// The document pane makes one with a ServiceDocumentActions, a QtDocumentActionPrompts over
/// itself, a HostComparisonOpener over the workspace state and that state's
/// setDownLoadingState as the busy mark, and runs the chosen menu value with the state of the
/// moment.
class DocumentActions
{
public:
    DocumentActions(DocumentActionServices *services, DocumentActionPrompts *prompts,
                    ComparisonOpener *opener, ComparisonLauncher::BusyMark busyMark);

    /// Runs the action named by the menu value on the row's document; an unknown or empty
    /// value (the menu closed without a choice) does nothing.
    QCoro::Task<> run(QString action, WorkspaceDocumentContext context, QVVersionDocument document);

    /// Asks for the replacing file (one file, only the document's extension) and starts the
    /// replacement in the draft without waiting for it; a cancelled dialog changes nothing.
    QCoro::Task<> update(WorkspaceDocumentContext context, QVVersionDocument document);
    /// Asks for a folder and copies the document's cache file there under its name and
    /// extension, downloading it into the cache first when it is not there. Says
    /// "exportCanceled" for a cancelled dialog, "documentExported" after the copy, and
    /// "errorOperation" when the document cannot be copied.
    QCoro::Task<> exportDocument(WorkspaceDocumentContext context, QVVersionDocument document);
    /// Starts undeleting a removed record, or deleting any other, without waiting.
    void deleteOrUndelete(const QVVersionDocument &document);
    /// See ComparisonLauncher::compare().
    QCoro::Task<> compare(WorkspaceDocumentContext context, QVVersionDocument document);

    /// The name the user knows the document by: name, then "." and the extension unless it
    /// is "-".
    static QString displayName(const QVVersionDocument &document);

private:
    QCoro::Task<> exportNow(WorkspaceDocumentContext context, QVVersionDocument document,
                            QString folder);

    DocumentActionServices *m_services;
    DocumentActionPrompts *m_prompts;
    ComparisonLauncher m_launcher;
};
