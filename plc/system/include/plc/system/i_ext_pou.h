#pragma once
// External IEC POUs offered to other bundles: the interface class
// "com.velorkelvane.plc.sysint.extpou" and its C table
// "com.velorkelvane.plc.sysint.extpou.c", both 1.0.0.

#include <cstdint>
#include <string>

#include "plc/system/plc_status.h"

namespace plc::system {

class IExtPou {
 public:
  virtual ~IExtPou() = default;
  virtual PlcStatus registerExtPou(const std::string& name, void* function, uint32_t signature, uint32_t version) = 0;
  virtual PlcStatus unregisterExtPou(const std::string& name, void* function, uint32_t signature, uint32_t version) = 0;
  virtual PlcStatus unregisterAllExtPou() = 0;
};

inline int32_t convertPlcStatus(PlcStatus status) { return static_cast<int32_t>(status); }

// The handle is the IExtPou. A null handle or name answers 4
// (PLC_E_INVALID_ARGUMENTS).
int32_t registerExtPou(void* handle, const char* name, void* function, uint32_t signature, uint32_t version);
int32_t unregisterExtPou(void* handle, const char* name, void* function, uint32_t signature, uint32_t version);
int32_t unregisterAllExtPou(void* handle);

}  // namespace plc::system

struct IPlcSystemExtPou {
  void* handle;
  int32_t (*registerExtPou)(void* handle, const char* name, void* function, uint32_t signature, uint32_t version);
  int32_t (*unregisterExtPou)(void* handle, const char* name, void* function, uint32_t signature, uint32_t version);
  int32_t (*unregisterAllExtPou)(void* handle);
};
