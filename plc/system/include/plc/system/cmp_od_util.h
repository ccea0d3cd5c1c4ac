#pragma once
// The PLC utility component: runtime log entries to diagnoses, the delay of
// the boot projects until the framework and the PLC nodes are up, adapter
// address kinds, the target identification and three exported functions.

#include <cstdint>

#include "plc/runtime/plc_event.h"

namespace plc::system {

inline constexpr RTS_UI32 CMP_OD_UTIL_CMP_ID = 0x10012000u;
inline constexpr RTS_UI32 CMP_OD_UTIL_VERSION = 0x03050E00u;
inline constexpr RTS_UI32 TARGET_VERSION_DEFAULT = 0x02050A00u;

}  // namespace plc::system

extern "C" {
RTS_RESULT CmpOdUtilGetIecVarValue(const char* name, RTS_UI32* size, void* buffer);
RTS_RESULT CmpOdUtilSetIecVarValue(const char* name, RTS_UI32* size, void* buffer);
RTS_RESULT CmpOdUtilGetOpState(const char* application, RTS_UI64* state);
}
