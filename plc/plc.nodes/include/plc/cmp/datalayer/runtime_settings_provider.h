#pragma once
// Process-wide runtime settings of the PLC: the CPU multicore task groups
// (mirrored in the runtime's settings of "syscpumulticore"), the symbol
// settings and the asynchronous time-out. Each group is kept in a JSON file
// of the active configuration through the persistence service.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"
#include "sys_cpu_multicore_generated.h"

namespace plc::cmp::datalayer {

class RuntimeSettingsProvider {
 public:
  using ResponseCallback = std::function<void(comm::datalayer::DlResult, const comm::datalayer::Variant*)>;

  static RuntimeSettingsProvider& instance();

  RuntimeSettingsProvider(const RuntimeSettingsProvider&) = delete;
  RuntimeSettingsProvider& operator=(const RuntimeSettingsProvider&) = delete;

  // CPU multicore settings.
  void onReadSysCpuMulticore(const std::string& address, const comm::datalayer::Variant* data,
                             const ResponseCallback& callback);
  void onWriteSysCpuMulticore(const std::string& address, const comm::datalayer::Variant* data,
                              const ResponseCallback& callback);
  void loadCpuMulticoreConfig();
  comm::datalayer::DlResult saveSysCpuMulticoreConfig();
  uint32_t setTaskgroupCoreset(fbs::TaskGroupT& current, fbs::TaskGroupT requested, uint32_t group,
                               uint64_t coreCount);
  comm::datalayer::DlResult loadAndSaveSysCpuMulticoreConfigFromJson(const comm::datalayer::Variant& configuration);

  // Symbol settings and asynchronous time-out.
  comm::datalayer::VariantType getSymbolSettingsEnumRepresentation() const;
  bool getArrayDisplayNameSetting() const;
  uint64_t getAsyncTimeoutSettings();
  void loadSymbolSetting();
  void loadAsyncTimeoutSettingsConfig();
  void onReadSymbolSettings(const std::string& address, const comm::datalayer::Variant* data,
                            const ResponseCallback& callback);
  void onWriteSymbolSettings(const std::string& address, const comm::datalayer::Variant* data,
                             const ResponseCallback& callback);
  void onReadAsyncTimeoutSettings(const std::string& address, const comm::datalayer::Variant* data,
                                  const ResponseCallback& callback);
  void onWriteAsyncTimeoutSettings(const std::string& address, const comm::datalayer::Variant* data,
                                   const ResponseCallback& callback);

  const std::string m_multicoreFile = "plc/admin/runtime-settings/sys-cpu-multicore.json";
  const std::string m_symbolSettingsFile = "plc/admin/runtime-settings/symbol-settings.json";
  const std::string m_timeoutFile = "plc/admin/runtime-settings/async-timeout-settings.json";

 private:
  RuntimeSettingsProvider();
  ~RuntimeSettingsProvider() = default;
  friend struct RuntimeSettingsProviderGuard;

  [[gnu::visibility("hidden")]] void loadSchemas();
  [[gnu::visibility("hidden")]] fbs::SysCpuMultiCoreT currentMulticore() const;
  [[gnu::visibility("hidden")]] comm::datalayer::Variant packMulticore(const fbs::SysCpuMultiCoreT& setting) const;

  fbs::SysCpuMultiCoreT m_multicore;
  comm::datalayer::Variant m_multicoreSchema;
  // Read by symbol-access threads while a node read reloads them.
  std::atomic<int32_t> m_enumRepresentation{0};
  std::atomic<int32_t> m_arrayDisplayName{0};
  comm::datalayer::Variant m_symbolSettingsSchema;
  std::atomic<uint64_t> m_asyncTimeout{0};
  comm::datalayer::Variant m_timeoutSchema;
  // Words of the runtime settings' keys.
  const std::string m_keyTaskgroup = "taskgroup";
  const std::string m_keyName = "name";
  const std::string m_keyOption = "option";
  const std::string m_keyCoreset = "coreset";
  const std::string m_keyIecCoreset = "ieccoreset";
  const std::string m_settingsComponent = "syscpumulticore";
  // The provider's thread writes the table while a restore from the
  // persistence's request thread replaces it.
  mutable std::mutex m_mutex;
};

}  // namespace plc::cmp::datalayer
