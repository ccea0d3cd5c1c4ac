#pragma once

// The server settings of one data-layer system: loaded from
// datalayer/server_settings.json, answered through getSetting, served and
// written on datalayer/server/settings (with a broker only) and saved after
// every accepted write.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "comm/datalayer/variant.h"
#include "server_settings_generated.h"

namespace comm::datalayer {

inline constexpr const char* kServerSettingsAddress = "datalayer/server/settings";

class ServerSettingsProvider : public NodeBase {
 public:
  ServerSettingsProvider(DatalayerSystem* system, bool registerNode);
  ~ServerSettingsProvider() override;
  ServerSettingsProvider(const ServerSettingsProvider&) = delete;
  ServerSettingsProvider& operator=(const ServerSettingsProvider&) = delete;

  // Any thread; 0 for numbers above 9.
  uint32_t getSetting(DatalayerSystem::ServerSetting setting) const;
  // An empty variant names the active configuration. A file that holds
  // settings out of their bounds is reported and the defaults are in force.
  void loadConfig(const Variant& param);
  DlResult saveConfig();
  // Whether a load of that configuration would put other settings in force
  // than those in force now.
  [[gnu::visibility("hidden")]] bool loadChanges(const Variant& param) const;

  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;

 private:
  // Relative to the configuration, without the extension the persistence
  // helper adds.
  static constexpr const char* kFile = "datalayer/server_settings";
  static constexpr const char* kType = "types/datalayer/server-settings";
  // Without a settings file the emulated NVRAM is larger than what a file
  // or a write omitting the field gives (the schema default, 122880).
  static constexpr uint32_t kInitialEmulatedNvramSize = 1966080;
  static constexpr uint32_t kSettingCount = 10;
  // The current record as a ServerSettings table.
  [[gnu::visibility("hidden")]] Variant currentValue() const;
  // As loadConfig; false when the file held settings out of their bounds.
  [[gnu::visibility("hidden")]] bool load(const Variant& param);
  [[gnu::visibility("hidden")]] static ServerSettingsT initialSettings();
  [[gnu::visibility("hidden")]] void apply(ServerSettingsT settings);
  // The settings a load of the configuration puts in force; false when the
  // file holds settings out of their bounds (then the defaults). fromFile:
  // whether they are the file's.
  [[gnu::visibility("hidden")]] bool readConfig(const Variant& param, ServerSettingsT& settings, std::string& why, bool& fromFile) const;

  DatalayerSystem* m_system;
  IProvider* m_provider = nullptr;
  Variant m_schema;
  mutable std::mutex m_lock;
  ServerSettingsT m_settings;
  // The numbered settings, each read and replaced whole.
  std::array<std::atomic<uint32_t>, kSettingCount> m_numbers{};
};

}  // namespace comm::datalayer
