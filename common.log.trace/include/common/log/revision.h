#pragma once
// The library is built in two revisions that differ only in LogBuffered3,
// the trace targets built on it and a few constants. A module built with
// COMMON_LOG_TRACE_EARLIER_REVISION links common_log_trace_earlier; its
// classes carry their own names in the binary, so modules of both
// revisions load into one process.

#if defined(COMMON_LOG_TRACE_EARLIER_REVISION) && COMMON_LOG_TRACE_EARLIER_REVISION
#define COMMON_LOG_EARLIER_REVISION 1
#define COMMON_LOG_REVISION_BEGIN inline namespace earlier_revision {
#define COMMON_LOG_REVISION_END }
#else
#define COMMON_LOG_EARLIER_REVISION 0
#define COMMON_LOG_REVISION_BEGIN
#define COMMON_LOG_REVISION_END
#endif
