#pragma once
// The component of the PLC data-layer bundle: hands the host's services to
// the component library's singletons, registers the library with the PLC
// runtime while the PLC system's C service is there, and owns the node
// tree while the component runs.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "comm/datalayer/datalayer_c_itf.h"
#include "comm/datalayer/flatc.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "common/log/diagnosis/i_registration4.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "plc/system/plc_system.h"
#include "plc/system/plc_system_c.h"

namespace plc::cmp::datalayer {

class Concentrator;

// Result of a refused start or stop.
inline constexpr int LAUNCHER_FAILED = 71000;

// The bundle keeps its component class to itself.
class __attribute__((visibility("hidden"))) Launcher {
 public:
  Launcher() = default;
  virtual ~Launcher();

  int init();
  int start();
  int stop();
  int deinit();

  void cppPlcServiceStateChanged(plc::system::IPlcSystemCm* service);
  void cppPlcServiceAdded(plc::system::IPlcSystemCm* service);
  void cppPlcServiceRemoved(plc::system::IPlcSystemCm* service);
  void cPlcServiceStateChanged(const PlcSystemCm* table);
  void cPlcServiceAdded(const PlcSystemCm* table);
  void cPlcServiceRemoved(const PlcSystemCm* table);
  void cppDlServiceStateChanged(comm::datalayer::IDataLayerFactory4* factory);
  void cppDlServiceAdded(comm::datalayer::IDataLayerFactory4* factory);
  void cppDlServiceRemoved(comm::datalayer::IDataLayerFactory4* factory);
  void cppRtTraceServiceStateChanged(common::log::trace::IRegistrationRealTime3* registration);
  void cppRtTraceServiceAdded(common::log::trace::IRegistrationRealTime3* registration);
  void cppRtTraceServiceRemoved(common::log::trace::IRegistrationRealTime3* registration);
  void cppDiagnosisServiceStateChanged(common::log::diagnosis::IRegistration4* registration);
  void cppDiagnosisServiceAdded(common::log::diagnosis::IRegistration4* registration);
  void cppDiagnosisServiceRemoved(common::log::diagnosis::IRegistration4* registration);
  void cPersistenceHlpServiceStateChanged(const PersistenceHelperItf* table);
  void cPersistenceHlpServiceAdded(const PersistenceHelperItf* table);
  void cPersistenceHlpServiceRemoved(const PersistenceHelperItf* table);
  void cDatalayerServiceStateChanged(const comm::datalayer::DatalayerCItf* table);
  void cDatalayerServiceAdded(const comm::datalayer::DatalayerCItf* table);
  void cDatalayerServiceRemoved(const comm::datalayer::DatalayerCItf* table);
  void cFlatbuffersServiceStateChanged(const comm::datalayer::FlatbuffersCItf* table);
  void cFlatbuffersServiceAdded(const comm::datalayer::FlatbuffersCItf* table);
  void cFlatbuffersServiceRemoved(const comm::datalayer::FlatbuffersCItf* table);

  void setBundleRootPath(const std::string& path) { m_bundleRootPath = path; }
  void setBundleName(const std::string& name) { m_bundleName = name; }
  void setSnapTitle(const std::string& title) { m_snapTitle = title; }
  // Settings of the host's configuration the activator ignored, traced as
  // warnings at the start (the trace service is there by then).
  void setIgnoredSettings(std::vector<std::string> warnings) { m_ignoredSettings = std::move(warnings); }

 private:
  void distributeFactory(comm::datalayer::IDataLayerFactory4* factory);

  std::string m_bundleRootPath;
  std::string m_bundleName;
  std::string m_snapTitle = "Something went wrong.";
  std::vector<std::string> m_ignoredSettings;
  comm::datalayer::IDataLayerFactory4* m_factory = nullptr;
  std::unique_ptr<comm::datalayer::IProvider> m_provider;
  std::shared_ptr<Concentrator> m_concentrator;
  int32_t m_componentsNotRegistered = 1;
  int32_t m_providerMissing = 1;
};

}  // namespace plc::cmp::datalayer
