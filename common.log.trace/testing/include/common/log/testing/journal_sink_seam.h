#pragma once
// For test and benchmark programs: where the entries of the logging library
// go. Linking this seam makes the program define the hook the library asks
// for; the library itself offers no way to change its journal.

#include <array>
#include <string>

#include "common/log/journal_sink.h"

namespace common::log {

// Installs `sink` (null: the systemd journal) and returns the one installed
// before. A replaced sink must stay alive until calls already inside it
// have returned.
IJournalSink* setJournalSink(IJournalSink* sink);

// The fields exactly as the journal's sink writes them, in order: MESSAGE,
// R_ENTRY_TYPE, PRIORITY, R_TIMESTAMP, R_USER_ID, R_DIAG_MAIN,
// R_DIAG_DETAILED, R_ENTITY, R_ORIGIN, R_UNIT, CODE_FILE, CODE_FUNC, CODE_LINE.
std::array<std::string, JOURNAL_FIELD_COUNT> formatJournalFields(const JournalRecord& record);

}  // namespace common::log
