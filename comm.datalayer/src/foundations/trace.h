#pragma once

// The data layer's trace entity and its trace units. The objects live from
// library load to unload; DatalayerSystem::enableTrace attaches the entity.

#include "common/trace/trace_int.h"

namespace comm::datalayer::trace {

extern common::trace::TraceEntity datalayerTRACEENTITY;  // "datalayer"
extern common::trace::TraceTarget CORETRACE;             // "comm.datalayer.core"
extern common::trace::TraceTarget USERTRACE;             // "comm.datalayer.user"
extern common::trace::TraceTarget OWNERTRACE;            // "comm.datalayer.owner"
extern common::trace::TraceTarget PROVIDERTRACE;         // "comm.datalayer.provider"
extern common::trace::TraceTarget CLIENTTRACE;           // "comm.datalayer.client"
extern common::trace::TraceTarget BROKERTRACE;           // "comm.datalayer.broker"
extern common::trace::TraceTarget SECURITYTRACE;         // "comm.datalayer.security"
extern common::trace::TraceTarget SERVERDIRTRACE;        // "comm.datalayer.serverdir"
extern common::trace::TraceTarget PERSISTENCETRACE;      // "comm.datalayer.persistence"
extern common::trace::TraceTarget SMTRACE;               // "comm.datalayer.sm"
extern common::trace::TraceTarget RETAINTRACE;           // "comm.datalayer.retain"

}  // namespace comm::datalayer::trace

namespace flatbuffers::iec61131 {

// Unit of indentation of generated IEC 61131-3 text: four spaces.
extern const char* const Indent;
// Separator line between generated sections: "/", 53 "-", "/" and a line
// feed.
extern const char* const separator;

}  // namespace flatbuffers::iec61131
