#include "impl/cmp/common/cmp_common.h"

#include <cstdarg>

namespace plc::system::cmp {

namespace {
const PlcApiEntry EMPTY_TABLE[] = {{nullptr, nullptr, 0, 0}};
}

RTS_RESULT exportTables(const RuntimeServices& services, RTS_UI32 cmpId, const PlcApiEntry* interfaceTable,
                        const PlcApiEntry* externalTable) {
  if (services.registerApi == nullptr) return ERR_NOTINITIALIZED;
  RTS_RESULT result = services.registerApi(externalTable != nullptr ? externalTable : EMPTY_TABLE, 0,
                                           CM_API_FLAG_EXTERNAL, cmpId);
  if (result != ERR_OK) return result;
  return services.registerApi(interfaceTable != nullptr ? interfaceTable : EMPTY_TABLE, 0, CM_API_FLAG_INTERFACE,
                              cmpId);
}

int32_t sendDiagnosis(int32_t kind, uint32_t mainCode, uint32_t detailedCode, const char* entity, const char* unit,
                      const char* file, const char* function, int line, const char* format, ...) {
  std::shared_ptr<common::log::diagnosis::ILog4> log = g_diagnosis.log();
  if (!log) return 0;
  common::log::diagnosis::LogParametersExtended parameters;
  parameters.detailedDiagnosisCode = detailedCode;
  parameters.entity = entity;
  parameters.format = format;
  parameters.origin = TRACE_ENTITY;
  parameters.unitName = unit;
  parameters.fileName = file;
  parameters.functionName = function;
  parameters.line = line;
  va_list args;
  va_start(args, format);
  const common::log::diagnosis::LogType type = kind;
  const int32_t result = log->logVaList(type, mainCode, parameters, args);
  va_end(args);
  return result;
}

}  // namespace plc::system::cmp
