#pragma once
// For test and benchmark programs: where the entries of the logging library
// go. Linking this seam makes the program define the hook the library asks
// for; the library itself offers no way to change its journal.

#include "common/log/journal_sink.h"

namespace common::log {

// Installs `sink` (null: the systemd journal) and returns the one installed
// before. A replaced sink must stay alive until calls already inside it
// have returned.
IJournalSink* setJournalSink(IJournalSink* sink);

}  // namespace common::log
