/*
 * Defines the logging category in which the file readers report warnings.
 */
#include "readerslog_p.h"

Q_LOGGING_CATEGORY(lcFileReaders, "quorvel.compare.readers")
