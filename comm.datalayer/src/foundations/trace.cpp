/*
 * Defines the trace entity, the targets that report under it, and two text constants for generated
 * IEC 61131-3 code.
 */
#include "trace.h"

namespace comm::datalayer::trace {

// Defined in one translation unit, entity first, so the entity exists before
// its targets register and lists them in this order.
common::trace::TraceEntity datalayerTRACEENTITY("datalayer", 0x080F0600u, 0x080E0600u, 0x080A0600u);

// Objects of one translation unit are destroyed in reverse order of construction, so the entity
// also outlives these targets. A new target belongs below the entity for the same reason.
common::trace::TraceTarget CORETRACE("comm.datalayer.core", datalayerTRACEENTITY);
common::trace::TraceTarget USERTRACE("comm.datalayer.user", datalayerTRACEENTITY);
common::trace::TraceTarget OWNERTRACE("comm.datalayer.owner", datalayerTRACEENTITY);
common::trace::TraceTarget PROVIDERTRACE("comm.datalayer.provider", datalayerTRACEENTITY);
common::trace::TraceTarget CLIENTTRACE("comm.datalayer.client", datalayerTRACEENTITY);
common::trace::TraceTarget BROKERTRACE("comm.datalayer.broker", datalayerTRACEENTITY);
common::trace::TraceTarget SECURITYTRACE("comm.datalayer.security", datalayerTRACEENTITY);
common::trace::TraceTarget SERVERDIRTRACE("comm.datalayer.serverdir", datalayerTRACEENTITY);
common::trace::TraceTarget PERSISTENCETRACE("comm.datalayer.persistence", datalayerTRACEENTITY);
common::trace::TraceTarget SMTRACE("comm.datalayer.sm", datalayerTRACEENTITY);
common::trace::TraceTarget RETAINTRACE("comm.datalayer.retain", datalayerTRACEENTITY);

}  // namespace comm::datalayer::trace

namespace flatbuffers::iec61131 {

// A const pointer at namespace scope is local to its translation unit by default; the extern
// declaration in trace.h makes it visible to others, so that include must stay.
const char* const Indent = "    ";
const char* const separator = "/-----------------------------------------------------/\n";

}  // namespace flatbuffers::iec61131
