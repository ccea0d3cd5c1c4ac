#include "trace.h"

namespace comm::datalayer::trace {

// Defined in one translation unit, entity first, so the entity exists before
// its targets register and lists them in this order.
common::trace::TraceEntity datalayerTRACEENTITY("datalayer", 0x080F0600u, 0x080E0600u, 0x080A0600u);

namespace {
// The data-layer library logs by the earlier revision of the logging library.
constexpr auto kRevision = common::log::trace::LogBuffered3::Revision::Earlier;
}  // namespace

common::trace::TraceTarget CORETRACE("comm.datalayer.core", datalayerTRACEENTITY, kRevision);
common::trace::TraceTarget USERTRACE("comm.datalayer.user", datalayerTRACEENTITY, kRevision);
common::trace::TraceTarget OWNERTRACE("comm.datalayer.owner", datalayerTRACEENTITY, kRevision);
common::trace::TraceTarget PROVIDERTRACE("comm.datalayer.provider", datalayerTRACEENTITY, kRevision);
common::trace::TraceTarget CLIENTTRACE("comm.datalayer.client", datalayerTRACEENTITY, kRevision);
common::trace::TraceTarget BROKERTRACE("comm.datalayer.broker", datalayerTRACEENTITY, kRevision);
common::trace::TraceTarget SECURITYTRACE("comm.datalayer.security", datalayerTRACEENTITY, kRevision);
common::trace::TraceTarget SERVERDIRTRACE("comm.datalayer.serverdir", datalayerTRACEENTITY, kRevision);
common::trace::TraceTarget PERSISTENCETRACE("comm.datalayer.persistence", datalayerTRACEENTITY, kRevision);
common::trace::TraceTarget SMTRACE("comm.datalayer.sm", datalayerTRACEENTITY, kRevision);
common::trace::TraceTarget RETAINTRACE("comm.datalayer.retain", datalayerTRACEENTITY, kRevision);

}  // namespace comm::datalayer::trace

namespace flatbuffers::iec61131 {

const char* const Indent = "    ";
const char* const separator = "/-----------------------------------------------------/\n";

}  // namespace flatbuffers::iec61131
