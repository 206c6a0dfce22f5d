/*
 * Defines the logging category the pane code writes its warnings to.
 */
#include "paneslog_p.h"

Q_LOGGING_CATEGORY(lcWorkspacePanes, "quorvel.workspace.panes")
