/*
 * Defines the case list's logging category, enabled from info messages upward by default.
 */
#include "caselistlog.h"

Q_LOGGING_CATEGORY(lcCaseList, "quorvel.workspace.caselist", QtInfoMsg)
