/*
 * Declares two layers for making C functions known as POUs. The lower one, xApiExternalIecPou,
 * owns a mutex-guarded list of descriptors and answers with PLARN codes; the upper one,
 * CmpOdExtPou, offers registration and removal with PlcStatus results, and convertPlarnResult
 * translates between the two code sets. Reading the list takes a count and then one call per
 * index.
 */
#pragma once
// External IEC POUs of other modules: a registry of C functions that the
// component hands to the runtime by name at the runtime's export.

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "plc/runtime/plc_types.h"
#include "plc/system/plc_status.h"

namespace plc::system {

inline constexpr RTS_UI32 CMP_OD_EXT_POU_CMP_ID = 0x1001200Au;
inline constexpr RTS_UI32 CMP_OD_EXT_POU_VERSION = 0x03050E00u;

inline constexpr uint32_t PLARN_S_OK = 0x00360000u;
inline constexpr uint32_t PLARN_E_INVALID_ARGUMENT = 0xF0360003u;
inline constexpr uint32_t PLARN_E_OUT_OF_MEMORY = 0xF0360004u;
inline constexpr uint32_t PLARN_E_NAME_TOO_LONG = 0xF036000Au;
inline constexpr uint32_t PLARN_E_INDEX = 0xF0360011u;

// Room for 80 characters and the terminating null.
inline constexpr size_t EXT_POU_NAME_SIZE = 81;

PlcStatus convertPlarnResult(uint32_t result);

class xExternalIecPouDesc {
 public:
  xExternalIecPouDesc(const char* name, void* fnc, uint32_t signature, uint32_t version);

  // A constructor cannot return a code, so the object carries its own status, which starts as
  // success.
  uint32_t c_objectStatus = PLARN_S_OK;
  char m_name[EXT_POU_NAME_SIZE] = {};
  void* m_function = nullptr;
  uint32_t m_signature = 0;
  uint32_t m_version = 0;
};

class xApiExternalIecPou {
 public:
  static xApiExternalIecPou* getInstance();
  virtual ~xApiExternalIecPou() = default;

  uint32_t registerExternalIecPou(const char* name, void* fnc, uint32_t signature, uint32_t version);
  uint32_t unregisterExternalIecPou(const char* name, void* fnc, uint32_t signature, uint32_t version);
  uint32_t unregisterExternalIecPouAll();
  uint32_t getNumberOfExternalIecPou();
  // name: at least 81 bytes.
  uint32_t getIecPouDescByIdx(uint32_t index, char* name, void** fnc, uint32_t* signature, uint32_t* version);

 private:
  std::mutex m_mutex;
  // The list owns the descriptors: erasing an entry frees it, while the function it points to is
  // not owned.
  std::list<std::unique_ptr<xExternalIecPouDesc>> m_descriptors;
};

class CmpOdExtPou {
 public:
  static CmpOdExtPou* getInstance();
  virtual ~CmpOdExtPou() = default;
  virtual PlcStatus registerExtPou(const char* name, void* fnc, uint32_t signature, uint32_t version);
  virtual PlcStatus unregisterExtPou(const char* name, void* fnc, uint32_t signature, uint32_t version);
  virtual PlcStatus unregisterAllExtPou();
};

}  // namespace plc::system
