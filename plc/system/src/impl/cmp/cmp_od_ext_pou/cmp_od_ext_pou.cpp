#include "plc/system/cmp_od_ext_pou.h"

#include <cstring>

#include "impl/cmp/common/cmp_common.h"
#include "plc/system/plc_system_c.h"

#undef PLC_TRACE_FILE
#define PLC_TRACE_FILE "impl/cmp/cmp_od_ext_pou/cmp_od_ext_pou"

namespace plc::system {

PlcStatus convertPlarnResult(uint32_t result) {
  switch (result) {
    case PLARN_S_OK:
      return PLC_S_OK;
    case PLARN_E_INVALID_ARGUMENT:
      return PLC_E_INVALID_ARGUMENTS;
    case PLARN_E_OUT_OF_MEMORY:
      return PLC_E_OUT_OF_MEMORY;
    case PLARN_E_NAME_TOO_LONG:
      return PLC_E_NAME_TOO_LONG;
    case PLARN_E_INDEX:
      return PLC_E_LIMIT_MAX;
    default:
      return PLC_E_ERROR;
  }
}

xExternalIecPouDesc::xExternalIecPouDesc(const char* name, void* fnc, uint32_t signature, uint32_t version)
    : m_function(fnc), m_signature(signature), m_version(version) {
  const size_t length = name != nullptr ? strnlen(name, EXT_POU_NAME_SIZE) : 0;
  if (name == nullptr) {
    c_objectStatus = PLARN_E_INVALID_ARGUMENT;
  } else if (length >= EXT_POU_NAME_SIZE) {
    c_objectStatus = PLARN_E_NAME_TOO_LONG;
    PLC_TRACE_ERROR("Name '%s' too big. Curr:%d max:%d. c_objectStatus:0x%08X", name,
                    static_cast<int>(strlen(name) + 1), static_cast<int>(EXT_POU_NAME_SIZE), c_objectStatus);
  } else {
    memcpy(m_name, name, length);
    m_name[length] = '\0';
  }
  if (fnc == nullptr) {
    c_objectStatus = PLARN_E_INVALID_ARGUMENT;
    PLC_TRACE_ERROR("Invalid argument. 'fnc' is NULL pointer. c_objectStatus:0x%08X", c_objectStatus);
  }
}

xApiExternalIecPou* xApiExternalIecPou::getInstance() {
  // Lives until the process ends: other modules' bundles may unregister late.
  static xApiExternalIecPou* instance = new xApiExternalIecPou();
  return instance;
}

uint32_t xApiExternalIecPou::registerExternalIecPou(const char* name, void* fnc, uint32_t signature,
                                                    uint32_t version) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (name != nullptr) {
    for (const auto& entry : m_descriptors) {
      if (strcmp(entry->m_name, name) == 0 && entry->m_version == version && entry->m_signature == signature) {
        PLC_TRACE_ERROR(
            "POU name '%s', signature '0x%08X', version '0x%08X' @ address '0x%08X' already registered. "
            "plarnResult:0x%08X",
            name, signature, version, static_cast<unsigned>(reinterpret_cast<uintptr_t>(entry->m_function)),
            PLARN_E_INVALID_ARGUMENT);
        return PLARN_E_INVALID_ARGUMENT;
      }
    }
  }
  auto descriptor = std::make_unique<xExternalIecPouDesc>(name, fnc, signature, version);
  if (descriptor->c_objectStatus != PLARN_S_OK) return descriptor->c_objectStatus;
  m_descriptors.push_back(std::move(descriptor));
  return PLARN_S_OK;
}

uint32_t xApiExternalIecPou::unregisterExternalIecPou(const char* name, void* fnc, uint32_t signature,
                                                      uint32_t version) {
  if (name == nullptr) {
    PLC_TRACE_ERROR("Invalid argument. 'name' is NULL pointer. plarnResult:0x%08X", PLARN_E_INVALID_ARGUMENT);
    return PLARN_E_INVALID_ARGUMENT;
  }
  if (fnc == nullptr) {
    PLC_TRACE_ERROR("Invalid argument. 'fnc' is NULL pointer. plarnResult:0x%08X", PLARN_E_INVALID_ARGUMENT);
    return PLARN_E_INVALID_ARGUMENT;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_descriptors.begin();
  while (found != m_descriptors.end() && (*found)->m_function != fnc) ++found;
  if (found == m_descriptors.end()) {
    PLC_TRACE_ERROR("Could not find POU '%s'. plarnResult:0x%08X", name, PLARN_E_INVALID_ARGUMENT);
    return PLARN_E_INVALID_ARGUMENT;
  }
  const xExternalIecPouDesc& entry = **found;
  if (signature != 0 && entry.m_signature != 0 && signature != entry.m_signature) {
    PLC_TRACE_ERROR("Invalid POU signature 0x%08X. Requ:0x%08X. plarnResult:0x%08X", signature, entry.m_signature,
                    PLARN_E_INVALID_ARGUMENT);
    return PLARN_E_INVALID_ARGUMENT;
  }
  if (version != 0 && entry.m_version != 0 && version != entry.m_version) {
    PLC_TRACE_ERROR("Invalid POU version 0x%08X. Requ:0x%08X. plarnResult:0x%08X", version, entry.m_version,
                    PLARN_E_INVALID_ARGUMENT);
    return PLARN_E_INVALID_ARGUMENT;
  }
  if (strcmp(entry.m_name, name) != 0) {
    PLC_TRACE_ERROR("Invalid POU name '%s'. Requ:'%s'. Requ:0x%08X act:0x%08X. plarnResult:0x%08X", name,
                    entry.m_name, entry.m_signature, signature, PLARN_E_INVALID_ARGUMENT);
    return PLARN_E_INVALID_ARGUMENT;
  }
  m_descriptors.erase(found);
  return PLARN_S_OK;
}

uint32_t xApiExternalIecPou::unregisterExternalIecPouAll() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_descriptors.clear();
  return PLARN_S_OK;
}

uint32_t xApiExternalIecPou::getNumberOfExternalIecPou() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<uint32_t>(m_descriptors.size());
}

uint32_t xApiExternalIecPou::getIecPouDescByIdx(uint32_t index, char* name, void** fnc, uint32_t* signature,
                                                uint32_t* version) {
  if (name == nullptr) {
    PLC_TRACE_ERROR("Invalid argument. 'name' is NULL pointer. Result:0x%08X", PLARN_E_INVALID_ARGUMENT);
    return PLARN_E_INVALID_ARGUMENT;
  }
  if (fnc == nullptr) {
    PLC_TRACE_ERROR("Invalid argument. 'fnc' is NULL pointer. Result:0x%08X", PLARN_E_INVALID_ARGUMENT);
    return PLARN_E_INVALID_ARGUMENT;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  if (index >= m_descriptors.size()) {
    PLC_TRACE_ERROR("Invalid index %d. Maximum number of POU %d. plarnResult:0x%08X", static_cast<int>(index),
                    static_cast<int>(m_descriptors.size()), PLARN_E_INDEX);
    return PLARN_E_INDEX;
  }
  auto entry = m_descriptors.begin();
  std::advance(entry, index);
  memcpy(name, (*entry)->m_name, EXT_POU_NAME_SIZE);
  *fnc = (*entry)->m_function;
  if (signature != nullptr) *signature = (*entry)->m_signature;
  if (version != nullptr) *version = (*entry)->m_version;
  return PLARN_S_OK;
}

namespace {

struct CmpOdExtPouGuard {
  ~CmpOdExtPouGuard() { delete instance; }
  CmpOdExtPou* instance = new CmpOdExtPou();
};

cmp::RuntimeServices g_services;

// These texts write their codes as "%0.8X"; the '0' flag beside the
// precision changes nothing in the output, so the warning about it is off.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
RTS_RESULT exportFunctions() {
  xApiExternalIecPou* registry = xApiExternalIecPou::getInstance();
  const uint32_t count = registry->getNumberOfExternalIecPou();
  for (uint32_t index = 0; index < count; ++index) {
    char name[EXT_POU_NAME_SIZE] = {};
    void* function = nullptr;
    uint32_t signature = 0;
    uint32_t version = 0;
    const uint32_t plarn = registry->getIecPouDescByIdx(index, name, &function, &signature, &version);
    if (plarn != PLARN_S_OK) {
      PLC_TRACE_WARNING("Could not get POU extension description index %d, maybe deleted? plarnResult:0x%0.8X",
                        static_cast<int>(index), plarn);
      continue;
    }
    RTS_RESULT result = ERR_NOTINITIALIZED;
    if (g_services.registerApi2 != nullptr)
      result = g_services.registerApi2(name, reinterpret_cast<RTS_VOID_FCTPTR>(function), CM_API_FLAG_EXTERNAL,
                                       signature, version);
    if (result != ERR_OK) {
      PLC_TRACE_ERROR("CMRegisterAPI2() failed on function '%s'. rtsResult:0x%0.8X", name, result);
      return result;
    }
  }
  const RTS_RESULT result = cmp::exportTables(g_services, CMP_OD_EXT_POU_CMP_ID);
  if (result != ERR_OK) PLC_TRACE_ERROR("EXPORT_STMT failed. rtsResult:0x%0.8X", result);
  return result;
}
#pragma GCC diagnostic pop
RTS_RESULT importFunctions() { return ERR_OK; }
RTS_UI32 cmpGetVersion() { return CMP_OD_EXT_POU_VERSION; }
RTS_RESULT hookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

}  // namespace

CmpOdExtPou* CmpOdExtPou::getInstance() {
  static CmpOdExtPouGuard guard;
  return guard.instance;
}

PlcStatus CmpOdExtPou::registerExtPou(const char* name, void* fnc, uint32_t signature, uint32_t version) {
  const uint32_t result = xApiExternalIecPou::getInstance()->registerExternalIecPou(name, fnc, signature, version);
  PLC_TRACE_MESSAGE("Register C-function: '%s' ", name != nullptr ? name : "");
  return convertPlarnResult(result);
}

PlcStatus CmpOdExtPou::unregisterExtPou(const char* name, void* fnc, uint32_t signature, uint32_t version) {
  const uint32_t result = xApiExternalIecPou::getInstance()->unregisterExternalIecPou(name, fnc, signature, version);
  PLC_TRACE_MESSAGE("Unregister C-function: '%s' ", name != nullptr ? name : "");
  return convertPlarnResult(result);
}

PlcStatus CmpOdExtPou::unregisterAllExtPou() {
  const uint32_t result = xApiExternalIecPou::getInstance()->unregisterExternalIecPouAll();
  PLC_TRACE_MESSAGE("Unregister all C-functions");
  return convertPlarnResult(result);
}

}  // namespace plc::system

extern "C" RTS_RESULT cmp_od_ext_pou__Entry(PlcComponentEntry* entry) {
  using namespace plc::system;
  if (entry == nullptr) return ERR_PARAMETER;
  g_services.keep(entry);
  entry->cmpId = CMP_OD_EXT_POU_CMP_ID;
  entry->pfExportFunctions = &exportFunctions;
  entry->pfImportFunctions = &importFunctions;
  entry->pfGetVersion = &cmpGetVersion;
  entry->pfCreateInstance = nullptr;
  entry->pfDeleteInstance = nullptr;
  entry->pfHookFunction = &hookFunction;
  return ERR_OK;
}
