#include "features/master_config/task_config/task_config_inst.h"

#include <flatbuffers/flatbuffers.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "comm/datalayer/persistence_helper_itf.h"
#include "features/trace_mgmt/cem_trace.h"
#include "misc/cem_tools.h"
#include "task_default_config_generated.h"

namespace comm::ethercat::master {

namespace tfb = comm::ethercat::master::fbs;

namespace {
bool readWhole(const char* path, std::vector<uint8_t>& out) {
  if (path == nullptr) return false;
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

void dropLastError(const PersistenceHelperItf* pst) {
  if (pst->PST_getLastError == nullptr) return;
  PersistenceDetailDiag ignored{};
  pst->PST_getLastError(pst->handle, &ignored);
}
}  // namespace

uint32_t TaskConfigInst::u32GetInitialTaskDefaultConfig(const char* name, rCEM_TASK_DEFAULT_CONFIG* config) {
  if (name == nullptr || config == nullptr) return CEM_E_INVALID_ARG;
  vCemCopyCut(config->acName, sizeof config->acName, "OrdixAutomation");
  vCemCopyCut(config->acCore, sizeof config->acCore, "rt/1");
  vCemCopyCut(config->acPriority, sizeof config->acPriority, "high");
  config->before.push_back("fieldbuses-exit");
  config->before.push_back("fieldbuses-ethercat-master-exit");
  config->after.push_back("fieldbuses-entry");
  config->after.push_back("fieldbuses-ethercat-master-entry");
  char text[1024];
  int n = std::snprintf(text, sizeof text, "fieldbuses-ethercat-master-instances-%s-exit", name);
  if (n < 0 || static_cast<size_t>(n) >= sizeof text) return CEM_E_INVALID_ARG;
  config->before.push_back(text);
  n = std::snprintf(text, sizeof text, "fieldbuses-ethercat-master-instances-%s-entry", name);
  if (n < 0 || static_cast<size_t>(n) >= sizeof text) return CEM_E_INVALID_ARG;
  config->after.push_back(text);
  return CEM_S_OK;
}

uint32_t TaskConfigInst::u32GetTaskDefaultConfig(rCEM_TASK_DEFAULT_CONFIG* config) {
  if (config == nullptr) return CEM_E_INVALID_ARG;
  if (id() == nullptr) return CEM_E_NOT_AVAILABLE;
  return id()->u32GetTaskDefaultConfig(config);
}

bool TaskConfigInst::boIsTaskConfigModified() {
  char name[CEM_TEXT_SIZE] = {};
  if (id() == nullptr || cemFailed(id()->u32GetInstanceName(name, sizeof name))) return true;
  rCEM_TASK_DEFAULT_CONFIG initial, actual;
  if (cemFailed(u32GetInitialTaskDefaultConfig(name, &initial))) return true;
  if (cemFailed(id()->u32GetTaskDefaultConfig(&actual))) return true;
  return std::strcmp(initial.acName, actual.acName) != 0 || std::strcmp(initial.acCore, actual.acCore) != 0 ||
         std::strcmp(initial.acPriority, actual.acPriority) != 0 || initial.before != actual.before ||
         initial.after != actual.after;
}

uint32_t TaskConfigInst::u32SetTaskDefaultConfig(const rCEM_TASK_DEFAULT_CONFIG* config, const char* schema,
                                                 const char* file) {
  if (config == nullptr) return CEM_E_INVALID_ARG;
  if (id() == nullptr) return CEM_E_NOT_AVAILABLE;
  const uint32_t r = id()->u32SetTaskDefaultConfig(config);
  if (cemFailed(r)) return r;
  return boIsTaskConfigModified() ? u32GenerateTaskConfigJson(schema, file) : r;
}

uint32_t TaskConfigInst::u32GenerateTaskConfigJson(const char* schema, const char* file) {
  const PersistenceHelperItf* pst = nullptr;
  if (const uint32_t r = md()->u32GetPersistenceHelperItf(&pst); cemFailed(r)) return r;
  if (pst == nullptr || pst->PST_saveDataType == nullptr) return CEM_E_NOT_AVAILABLE;
  rCEM_TASK_DEFAULT_CONFIG config;
  if (const uint32_t r = id()->u32GetTaskDefaultConfig(&config); cemFailed(r)) return r;
  if (!boIsTaskConfigModified()) return CEM_S_OK;
  std::vector<uint8_t> bfbs;
  if (!readWhole(schema, bfbs) || file == nullptr) return CEM_S_OK;
  comm::datalayer::Variant schemaValue;
  schemaValue.setFlatbuffers(bfbs.data(), bfbs.size());
  flatbuffers::FlatBufferBuilder b(1024);
  auto task = tfb::CreateTaskConfiguration(b, b.CreateString(config.acName), b.CreateString(config.acCore),
                                           b.CreateString(config.acPriority), b.CreateVectorOfStrings(config.before),
                                           b.CreateVectorOfStrings(config.after));
  b.Finish(tfb::CreateTaskDefaultConfig(b, task));
  comm::datalayer::Variant value;
  value.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  const std::string typeName = "task_default_config";
  const std::string path = file;
  if (pst->PST_saveDataType(pst->handle, &value, &schemaValue, &typeName, &path) != DL_OK) {
    dropLastError(pst);
    return CEM_E_NOT_AVAILABLE;
  }
  return CEM_S_OK;
}

uint32_t TaskConfigInst::u32ParseTaskConfigJson(const char* schema, const char* file) {
  const PersistenceHelperItf* pst = nullptr;
  if (const uint32_t r = md()->u32GetPersistenceHelperItf(&pst); cemFailed(r)) return r;
  if (pst == nullptr || pst->PST_loadDataType == nullptr) return CEM_E_NOT_AVAILABLE;
  std::vector<uint8_t> bfbs;
  if (!readWhole(schema, bfbs)) return CEM_E_NOT_AVAILABLE;
  comm::datalayer::Variant schemaValue, value;
  schemaValue.setFlatbuffers(bfbs.data(), bfbs.size());
  std::ifstream probe(file != nullptr ? file : "");
  if (probe) {
    const std::string path = file;
    if (pst->PST_loadDataType(pst->handle, &path, &value, &schemaValue) != DL_OK) {
      dropLastError(pst);
      return CEM_E_NOT_AVAILABLE;
    }
  }
  const auto* bytes = static_cast<const uint8_t*>(value.getData());
  const tfb::TaskConfiguration* task = nullptr;
  if (value.getType() == comm::datalayer::VariantType::FLATBUFFERS && bytes != nullptr) {
    flatbuffers::Verifier verifier(bytes, value.getSize());
    if (tfb::VerifyTaskDefaultConfigBuffer(verifier)) task = tfb::GetTaskDefaultConfig(bytes)->task();
  }
  if (task == nullptr) {
    CEM_BUNDLE_ERR("Wrong data type");
    return CEM_E_NOT_AVAILABLE;
  }
  rCEM_TASK_DEFAULT_CONFIG config;
  if (task->name() != nullptr) vCemCopyCut(config.acName, sizeof config.acName, task->name()->c_str());
  if (task->core() != nullptr) vCemCopyCut(config.acCore, sizeof config.acCore, task->core()->c_str());
  if (task->priority() != nullptr)
    vCemCopyCut(config.acPriority, sizeof config.acPriority, task->priority()->c_str());
  if (task->before() != nullptr)
    for (const auto* s : *task->before()) config.before.push_back(s != nullptr ? s->str() : "");
  if (task->after() != nullptr)
    for (const auto* s : *task->after()) config.after.push_back(s != nullptr ? s->str() : "");
  return id()->u32SetTaskDefaultConfig(&config);
}

}  // namespace comm::ethercat::master
