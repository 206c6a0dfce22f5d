/*
 * Defines the document actions' logging category, which shows info messages and above by default.
 */
#include "documentactionslog_p.h"

Q_LOGGING_CATEGORY(lcDocumentActions, "quorvel.workspace.documentactions", QtInfoMsg)
