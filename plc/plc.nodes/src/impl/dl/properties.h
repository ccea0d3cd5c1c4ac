#pragma once
// Answers of the PLC's property nodes that live in files and other nodes:
// the installed PLC version, sync properties, boot applications; and the
// removal of the PLC's stored files at a reset to origin.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "boot_applications_generated.h"
#include "dl_common.h"

namespace plc::cmp::datalayer {

class PropertiesProvider {
 public:
  static PropertiesProvider* instance();

  void getInstalledProperties(const ResponseCallback& callback);
  void onReadSyncProperties(const std::string& address, const std::string& file, const comm::datalayer::Variant* data,
                            const ResponseCallback& callback);
  void getSyncedApps(const ResponseCallback& callback);
  void onReadBootApplications(const std::string& address, const comm::datalayer::Variant* data,
                              const ResponseCallback& callback);
  // Runtime event thread.
  void deleteOrigin();

 private:
  PropertiesProvider();
  // No lock: node requests come on the provider's one thread; the event
  // thread's deleteOrigin reads only the fixed origin directory.
  bool m_bootAppsFound = false;
  std::vector<std::unique_ptr<fbs::BootAppInfoT>> m_bootApps;
  comm::datalayer::Variant m_syncInfoSchema;
  std::string m_dataDirectory = "plc/run/";
  const std::vector<std::string> m_platformDirectories{"plc/run/linux-gcc-x64/data", "plc/run/linux-gcc-aarch64/data",
                                                       "plc/run/win-msvc-x64/data/"};
  const std::string m_originDirectory = "plc/run/";
  const std::string m_versionAddress = "system/apps/installed/snap_kelvane-plc/release/version";
  comm::datalayer::Variant m_installedVersion;
};

}  // namespace plc::cmp::datalayer
