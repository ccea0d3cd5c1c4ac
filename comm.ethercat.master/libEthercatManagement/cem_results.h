#pragma once
// Result codes of the EtherCAT master bundle. Bits 31 to 28: 0 success,
// 0xF failure; bits 23 to 16 the module (0xEC bundle and stack); bits 15 to
// 0 the condition. The stack's own codes pass through unchanged.

#include <cstdint>

namespace comm::ethercat::master {

// Success.
inline constexpr uint32_t CEM_S_OK = 0x00EC0000u;
// Failure without a more specific code.
inline constexpr uint32_t CEM_E_FAILED = 0xF0EC0001u;
// Out of memory, or a destination too small for the data.
inline constexpr uint32_t CEM_E_NO_MEMORY = 0xF0EC0005u;
// Invalid handle.
inline constexpr uint32_t CEM_E_INVALID_HANDLE = 0xF0EC0006u;
// Invalid argument: null pointer, value outside its range, text too long.
inline constexpr uint32_t CEM_E_INVALID_ARG = 0xF0EC0007u;
// Time-out.
inline constexpr uint32_t CEM_E_TIMEOUT = 0xF0EC0008u;
// Not a valid IEC name, or a name in use.
inline constexpr uint32_t CEM_E_INVALID_NAME = 0xF0EC0009u;
// (stack) no master with this number.
inline constexpr uint32_t CEM_E_NO_MASTER = 0xF0EC4001u;
// The state of the master or its component does not allow the request.
inline constexpr uint32_t CEM_E_INVALID_STATE = 0xF0EC4081u;
// (stack range) the bus is above INIT for a configuration change.
inline constexpr uint32_t CEM_E_STATE_REFUSED = 0xF0ED000Eu;
// Not available: manager, service, feature or object missing or going.
inline constexpr uint32_t CEM_E_NOT_AVAILABLE = 0xF0ECFFFDu;
// Not implemented.
inline constexpr uint32_t CEM_E_NOT_IMPLEMENTED = 0xF0ECFFFEu;
// Not supported or not configured.
inline constexpr uint32_t CEM_E_NOT_SUPPORTED = 0xF0ECFFFFu;

// Status words of features, commands and manager objects.
inline constexpr uint32_t CEM_STATUS_ALIVE = CEM_S_OK;
inline constexpr uint32_t CEM_STATUS_DESTROYED = CEM_E_NOT_AVAILABLE;

inline constexpr bool cemSucceeded(uint32_t r) { return (r & 0xF0000000u) == 0u; }
inline constexpr bool cemFailed(uint32_t r) { return (r & 0xF0000000u) != 0u; }

// The component's lifecycle answers.
inline constexpr int CEM_LIFECYCLE_OK = 0;
inline constexpr int CEM_LIFECYCLE_FAILED = 71000;

}  // namespace comm::ethercat::master
