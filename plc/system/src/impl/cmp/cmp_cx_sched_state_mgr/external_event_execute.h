#pragma once
// Inside the library only: what the external-event callables of the
// scheduler configuration and of the automatic mode answer.

#include "comm/datalayer/variant.h"
#include "common/scheduler/i_callable.h"
#include "plc/runtime/plc_types.h"

namespace plc::system {

// The 12-byte FlatBuffers table without fields, owned by `data`.
__attribute__((visibility("hidden"))) void setEmptyTable(comm::datalayer::Variant& data);
__attribute__((visibility("hidden"))) common::scheduler::SchedEventResponse executeExternalEvent(
    RTS_HANDLE handle, common::scheduler::SchedEventType type, comm::datalayer::Variant& data);

}  // namespace plc::system
