/*
 * Defines the workspace logging category, enabled from info messages upward.
 */
#include "workspacelog.h"

Q_LOGGING_CATEGORY(lcWorkspace, "quorvel.workspace", QtInfoMsg)
