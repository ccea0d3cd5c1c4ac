#pragma once
// Conversions between the bundle's codes and records and those of the
// master stack, the link layers and the ini and string utility library.

#include <cstddef>
#include <cstdint>
#include <string>

#include "cem_types.h"

namespace comm::ethercat::master {

class CemTools {
 public:
  CemTools() = default;
  virtual ~CemTools() = default;
  static std::string strEthercatToDataLayerType(uint16_t dataType);
  static const char* pcGetSyncModeName(eCEM_SyncMode mode);
  static uint32_t u32CheckAndAdjustExtrema(rCEM_MIN_ACT_MAX_UNSIGNED* value);
};

// Copies a text of at most size-1 characters with its zero; a longer or
// null text is refused with 0xF0EC0007 and the destination kept.
[[gnu::visibility("hidden")]] uint32_t u32CemStoreText(char* dest, size_t size, const char* text);
// Copies a stored text to a caller's buffer that must hold it whole.
[[gnu::visibility("hidden")]] uint32_t u32CemLoadText(const char* stored, char* buffer, size_t size);
// Copies cut to the buffer, always terminated (size 0 writes nothing).
[[gnu::visibility("hidden")]] void vCemCopyCut(char* buffer, size_t size, const char* text);

class EcmTools {
 public:
  EcmTools() = default;
  virtual ~EcmTools() = default;
  static uint32_t u32EcmErrorsToCem(uint32_t code) { return code; }
  static uint32_t u32CemErrorsToEcm(uint32_t code) { return code; }
  static uint32_t u32EcatErrorsToCem(uint32_t code) { return code; }
  static eECM_State eCemStateToEcm(eCEM_State state);
  static const char* pcGetStateName(eECM_State state);
  static uint32_t u32CemAddressTypeToEcm(eCEM_AddressType cem, eECM_AddressType* ecm);
  static uint32_t u32EcmAddressTypeToCem(eECM_AddressType ecm, eCEM_AddressType* cem);
  static uint32_t u32CemProcessDataTypeToEcm(eCEM_ProcessDataType cem, eECM_ProcessDataType* ecm);
  static uint32_t u32EcmProcessDataTypeToCem(eECM_ProcessDataType ecm, eCEM_ProcessDataType* cem);
  static uint32_t u32CemWkcErrorModeToEcm(eCEM_WkcErrorMode cem, eECM_WkcErrorMode* ecm);
  static uint32_t u32CemConfigModeToEcm(eCEM_ConfigMode cem, eECM_ConfigMode* ecm);
  static uint32_t u32CemMasterTimeoutsToEcm(const rCEM_MASTER_TIMEOUTS* cem, rECM_MASTER_TIMEOUTS* ecm);
  static uint32_t u32EcmMemoryInfoToCem(const rECM_MEMORY_INFO* ecm, rCEM_MEMORY_INFO* cem);
  static uint32_t u32EcmVariableProtocolInfoToCem(const uECM_VARIABLE_PROTOCOL_INFO* ecm,
                                                  uCEM_VARIABLE_PROTOCOL_INFO* cem);
  static uint32_t u32CemAoeNetIdToEcm(const rCEM_AOE_NET_ID* cem, rECM_AOE_NET_ID* ecm);
  static uint32_t u32EcmVariableInfoToCem(const rECM_VARIABLE_INFO* ecm, rCEM_VARIABLE_INFO* cem);
};

class EmllTools {
 public:
  EmllTools() = default;
  virtual ~EmllTools() = default;
  static uint32_t u32EmllErrorsToCem(uint32_t code);
};

class QormTools {
 public:
  QormTools() = default;
  virtual ~QormTools() = default;
  static uint32_t u32QormErrorsToCem(uint32_t code);
};

}  // namespace comm::ethercat::master
