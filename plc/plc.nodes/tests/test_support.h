// A PLC runtime stand-in per test: a fresh base directory, step mode, a
// recording component that exports what the PLC system library would,
// libplc_nodes loaded through the component manager, and, on request, a
// data-layer system with a provider for the type registry.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/iprovider.h"
#include "platform/logsvc/log_services.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/runtime/plc_component.h"
#include "plcrt/sim.h"

namespace plc::cmp::datalayer::test {

// Hands the central object the bundle's folder as the launcher does.
struct BundleRootAccess {
  static void set(const std::string& path) { CmpDataLayer::instance().setBundleRootPath(path); }
};

// Records the client manager holds back until their answer has come.
size_t requestsToDelete();
// Makes the client manager's last clean-up lie this long in the past.
void setLastCleanupAgo(uint64_t ms);

// What the recording component saw and answers.
struct Recorder {
  std::mutex mutex;
  std::vector<std::string> rebootNames;
  std::atomic<int> rebootCalls{0};
  std::atomic<uint32_t> nvram{4096};
  std::atomic<int> rightsLoads{0};
  std::atomic<int> dbNotifications{0};
  std::atomic<uint32_t> notifyResult{0};
  std::atomic<bool> schedReady{true};
  std::atomic<int> moveCalls{0};
  // A name the component does not export this time.
  std::string skip;
};
Recorder& recorder();

class NodesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the runtime; loads and initialises libplc_nodes when asked.
  void startRuntime(bool loadComponent = true, plcrt::Mode mode = plcrt::Mode::Step);
  RTS_RESULT loadComponent();
  std::string writeFile(const std::string& name, const std::string& text);
  std::string readFile(const std::string& path) const;
  std::string fixture(const std::string& name) const;
  std::string fixtureText(const std::string& name) const;
  RTS_RESULT download(const std::string& json);
  // An application of the Line fixture under another name and parent.
  std::string appJson(const std::string& name, const std::string& parent) const;

  // Data layer with a provider for the handler's type registry.
  void startDatalayer();
  // Changes of the options before the system is made (TCP, token check).
  virtual void adjustDatalayer(comm::datalayer::DatalayerSystemOptions&) {}
  // Trace records of the component, all levels.
  void attachTrace();
  std::vector<std::string> traceTexts() const;
  bool traced(const std::string& part) const;

  std::string base;
  RTS_HANDLE component = RTS_INVALID_HANDLE;
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  comm::datalayer::IProvider* provider = nullptr;
  comm::datalayer::IClient* client = nullptr;
  platform::logsvc::Record record;
  std::unique_ptr<platform::logsvc::TraceService> traceService;
};

}  // namespace plc::cmp::datalayer::test
