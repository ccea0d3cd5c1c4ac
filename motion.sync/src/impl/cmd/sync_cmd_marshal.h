#pragma once
// Data-layer command tables to parameter containers: verified before any
// field is read, the container created on the heap and owned by the
// caller, the buffered flag taken from the table.

#include "motion/core/cmd/cmd_result.h"
#include "motion/core/job/named_type.h"

namespace comm::datalayer {
class Variant;
}

namespace motion::sync {

using MarshalResult = motion::core::cmd::CmdResult;
using motion::core::IContainer;
using DlVariant = comm::datalayer::Variant;

MarshalResult marshalSyncGeneric(const DlVariant* value, IContainer*& data, bool& buffered);
MarshalResult marshalSyncVelGeneric(const DlVariant* value, IContainer*& data, bool& buffered);
MarshalResult marshalSyncPosGeneric(const DlVariant* value, IContainer*& data, bool& buffered);
MarshalResult marshalGearInPos(const DlVariant* value, IContainer*& data, bool& buffered);
MarshalResult marshalGearInPosEx(const DlVariant* value, IContainer*& data, bool& buffered);
MarshalResult marshalGearInVel(const DlVariant* value, IContainer*& data, bool& buffered);
MarshalResult marshalGearInVelEx(const DlVariant* value, IContainer*& data, bool& buffered);
MarshalResult marshalCamIn(const DlVariant* value, IContainer*& data, bool& buffered);
MarshalResult marshalCamInEx(const DlVariant* value, IContainer*& data, bool& buffered);
MarshalResult marshalFlex(const DlVariant* value, IContainer*& data, bool& buffered);
MarshalResult marshalFlexEx(const DlVariant* value, IContainer*& data, bool& buffered);

}  // namespace motion::sync
