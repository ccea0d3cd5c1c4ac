#pragma once
// The PLC utility component: runtime log entries to diagnoses, the delay of
// the boot projects until the framework and the PLC nodes are up, adapter
// address kinds, the target identification and three exported functions.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "plc/runtime/plc_event.h"

namespace plc::system {

inline constexpr RTS_UI32 CMP_OD_UTIL_CMP_ID = 0x10012000u;
inline constexpr RTS_UI32 CMP_OD_UTIL_VERSION = 0x03050E00u;
inline constexpr RTS_UI32 TARGET_VERSION_DEFAULT = 0x02050A00u;

namespace cmp_od_util {

const std::map<int32_t, uint32_t>& detailedDiagnosisMap();
// "<...>" tags removed.
std::string cleanText(const std::string& text);
// The target version of a package version text; false for a malformed text.
bool getTargetVersion(const std::string& text, RTS_UI32& version);
// Ends every wait of the boot-project delay; the PLC system calls it when
// the runtime's exit begins. The component's entry lifts it.
void abortWaits();
// The pause between two looks at the framework's and the nodes' state.
void setPollInterval(std::chrono::milliseconds interval);
bool bootprojectDelayed();

}  // namespace cmp_od_util
}  // namespace plc::system

extern "C" {
RTS_RESULT CmpOdUtilGetIecVarValue(const char* name, RTS_UI32* size, void* buffer);
RTS_RESULT CmpOdUtilSetIecVarValue(const char* name, RTS_UI32* size, void* buffer);
RTS_RESULT CmpOdUtilGetOpState(const char* application, RTS_UI64* state);
}
