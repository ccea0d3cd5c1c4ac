#pragma once
// Texts of the logging library and of the trace service that links it.

#include "common/log/revision.h"

namespace common::log {

inline constexpr const char* ENTRY_TYPE_TRACE = "kelvane_trace";
inline constexpr const char* ENTRY_TYPE_DIAGNOSIS = "kelvane_diag";

// Names of the texts in the reports about cut texts.
inline constexpr const char* QUALIFIER_UNIT_NAME = "unit name";
inline constexpr const char* QUALIFIER_ENTITY = "entity";
inline constexpr const char* QUALIFIER_ORIGIN = "origin";
inline constexpr const char* QUALIFIER_FILE_NAME = "file name";
inline constexpr const char* QUALIFIER_FUNCTION_NAME = "function name";
inline constexpr const char* QUALIFIER_DYNAMIC_DESCRIPTION = "dynamic description";

inline constexpr const char* SNAP_NAME_DEFAULT = "unknownSnap";

}  // namespace common::log

namespace common::log::trace {

#if COMMON_LOG_EARLIER_REVISION
// ROOT_PATH is also the entity of the logger's reports about itself.
inline constexpr const char* ROOT_PATH = "trace";
inline constexpr const char* UNITS = "units";
inline constexpr const char* ADMIN = "admin";
inline constexpr const char* CONFIG = "cfg";
#else
inline constexpr const char* UNKNOWN_BUFFERED_TRACE3_UNIT_NAME = "unknown buffered3 trace";

// NODE_ROOT is also the entity of the logger's reports about itself; the
// other names are the trace service's.
inline constexpr const char* NODE_ROOT = "trace";
inline constexpr const char* NODE_ADMIN = "admin";
inline constexpr const char* NODE_UNITS = "units";
inline constexpr const char* NODE_CONFIG = "cfg";
inline constexpr const char* NODE_SAVE = "save";
inline constexpr const char* NODE_RESET_ENABLING_STATES = "reset-enabling-states";
inline constexpr const char* NODE_LOAD = "load";
inline constexpr const char MDDB_PATH_TREE[] = "/mddb/common/log/trace/";
inline constexpr const char MDDB_FULL_FILE_PATH[] = "/mddb/common/log/trace/metadata.mddb";
inline constexpr const char* IDENTIFIER_SCOPES = "scopes/traceInCode";
#endif

// Main code of the logger's reports about itself (class 0xF, error).
inline constexpr unsigned int LOGGER_REPORT_CODE = 0x080F0112u;

}  // namespace common::log::trace
