#pragma once
// Runs the outside PLC runtime inside the host process: starts it on a
// thread of its own with the library's static components and the device
// serial number, loads and unloads runtime components of other modules,
// and stops it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "comm/datalayer/framework/i_framework.h"
#include "plc/system/plc_status.h"
#include "plc/system/plc_system_c.h"

struct PersistenceHelperItf;

namespace plc::system {

class FrameworkEventHandler;

enum RegisterCmpPolicy : int32_t {
  REGISTER_CMP_POLICY_FULL_NAME = 0,
  REGISTER_CMP_POLICY_BARE_IF_FULL_LOADED = 1,
  REGISTER_CMP_POLICY_BARE_IF_BARE_LOADED = 2,
};

struct Version {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t patch = 0;
  uint32_t build = 0;
  uint32_t number = 0;  // the four parts one byte each, major in the top byte
  std::string text;
};

class IPlcSystemCm {
 public:
  virtual ~IPlcSystemCm() = default;
  virtual PlcStatus registerCmp(const std::string& component, const std::string& path, const std::string& library,
                                RegisterCmpPolicy policy) = 0;
  virtual PlcStatus unregisterCmp(const std::string& component) = 0;
  virtual bool active() const = 0;
  virtual PlcStatus getPlcSystemVersion(Version& version) const = 0;
};

// Appends the name the runtime's loader is given.
void getSharedLibLoadName(const std::string& path, const std::string& library, RegisterCmpPolicy policy,
                          std::string& out);

class PlcSystem : public IPlcSystemCm {
 public:
  PlcSystem();
  ~PlcSystem() override;
  PlcSystem(const PlcSystem&) = delete;
  PlcSystem& operator=(const PlcSystem&) = delete;

  PlcStatus execute(const std::string& path);
  PlcStatus execute(const std::string& path, const std::string& text, const PersistenceHelperItf* persistence);
  PlcStatus shutdown();

  PlcStatus registerCmp(const std::string& component, const std::string& path, const std::string& library,
                        RegisterCmpPolicy policy) override;
  PlcStatus unregisterCmp(const std::string& component) override;
  bool active() const override;
  PlcStatus getPlcSystemVersion(Version& version) const override;

  // The framework's own result is passed on.
  PlcStatus setServiceDatalayerFramework(const comm::datalayer::framework::IFramework* framework);
  PlcStatus resetServiceDatalayerFramework(const comm::datalayer::framework::IFramework* framework);


 private:
  PlcStatus startPlcAsync();
  void threadPlcStartAsync();

  std::string m_path;
  std::unique_ptr<FrameworkEventHandler> m_frameworkEventHandler;
  std::unique_ptr<std::thread> m_startThread;
  // 0 while the start thread runs, 1 after PlcStartAsync accepted, 2 after it refused.
  std::atomic<int> m_startOutcome{0};
};

}  // namespace plc::system
