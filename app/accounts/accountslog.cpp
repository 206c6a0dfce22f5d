/*
 * Defines the accounts logging category, which shows only warnings and above by default.
 */
#include "accountslog.h"

Q_LOGGING_CATEGORY(lcAccounts, "quorvel.accounts", QtWarningMsg)
