#pragma once
// Status of the PLC system API and the names of the PLC runtime's result
// codes, for traces and answers.

#include <cstddef>
#include <cstdint>
#include <string>

namespace plc::system {

enum PlcStatus : int32_t {
  PLC_S_OK = 0,
  PLC_E_ERROR = 1,
  PLC_E_SUBSYSTEM = 2,
  PLC_E_INVALID_ADDRESS = 3,
  PLC_E_INVALID_ARGUMENTS = 4,
  PLC_E_ALREADY_EXISTS = 5,
  PLC_E_INVALID_OP_MODE = 6,
  PLC_E_TYPE_MISMATCH = 7,
  PLC_E_LOCK_TIMEOUT = 8,
  PLC_E_CREATE_INSTANCE = 9,
  PLC_E_NOT_INITIALIZED = 10,
  PLC_E_SYSTEM = 11,
  PLC_E_LIMIT_MAX = 12,
  PLC_E_OUT_OF_MEMORY = 13,
  PLC_E_NAME_TOO_LONG = 14,
};

// "unknown status" for a value outside the enumeration.
std::string getPlcStatusAsString(PlcStatus status);

// Name of a runtime result code; "ERR_UNKNOWN" for a code without one. The
// text is static.
const char* rtsResultToString(uint32_t result);

}  // namespace plc::system
