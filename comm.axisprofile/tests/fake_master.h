#pragma once
// Test support: a real data-layer system (in-process broker, own base
// directory, no TCP) with a provider that plays an EtherCAT master
// instance from a table of slaves, and malformed answers on demand.

#include <flatbuffers/flatbuffers.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"

namespace axprof_test {

inline constexpr flatbuffers::voffset_t vt(int field) { return static_cast<flatbuffers::voffset_t>(4 + 2 * field); }

// A temporary folder removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

struct FakeSlave {
  uint16_t state = 8;
  uint32_t status = 0;
  bool dcActive = true;
  uint32_t dcOutputDelay = 0;
  uint32_t dcShift = 0;
  std::map<std::pair<uint16_t, uint8_t>, std::vector<uint8_t>> sdo;   // (index, subindex) -> bytes
  std::map<std::pair<uint8_t, uint16_t>, std::vector<uint8_t>> soe;   // (drive, idn) -> bytes
  std::string name;
  uint32_t protocols = 2;
};

// An answer given instead of the master's own for one node.
struct InjectedAnswer {
  comm::datalayer::DlResult result{DL_OK};
  std::optional<comm::datalayer::Variant> value;  // none: answered without a value
};

class FakeMaster : public comm::datalayer::NodeBase {
 public:
  static constexpr const char* NODES[] = {
      "/admin/fieldbus_status/master_state", "/admin/fieldbus_status/master_status", "/device_access/slave_state",
      "/device_access/slave_status", "/device_access/distributed_clock/config_info", "/device_access/coe/sdo",
      "/device_access/soe/parameter", "/admin/fieldbus_status/num_configured_slaves",
      "/device_access/slave_config_info"};

  FakeMaster(comm::datalayer::IProvider* provider, const std::string& instance);
  ~FakeMaster() override;

  const std::string& masterAddress() const { return m_master; }
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;

  // Answers of the next reads or writes of a node (suffix as in NODES).
  void inject(const std::string& node, InjectedAnswer answer);
  std::map<uint16_t, FakeSlave> slaves;
  uint16_t masterState = 8;
  uint32_t masterStatus = 0x11;
  std::atomic<int> requests{0};
  comm::datalayer::Variant lastRequest;
  // "R<index>" or "W<index>" of every SDO request, in arrival order.
  std::vector<std::string> sdoLog() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sdoLog;
  }

 private:
  bool injected(const std::string& address, const ResponseCallback& callback);
  comm::datalayer::IProvider* m_provider;
  std::string m_master;
  std::mutex m_mutex;
  std::map<std::string, std::vector<InjectedAnswer>> m_injected;
  std::vector<std::string> m_sdoLog;
  void logSdo(char kind, const std::string& address, const comm::datalayer::Variant* data);
};

// The system, a provider with the fake master and a connected client.
class DatalayerEnv {
 public:
  DatalayerEnv();
  ~DatalayerEnv();
  comm::datalayer::IClient* createClient();  // connected; owned by the caller
  comm::datalayer::IDataLayerFactory* factory();
  FakeMaster& master() { return *m_master; }
  comm::datalayer::IProvider* provider() { return m_provider; }

 private:
  TempDir m_dir;
  std::unique_ptr<comm::datalayer::DatalayerSystem> m_system;
  comm::datalayer::IProvider* m_provider = nullptr;
  std::unique_ptr<FakeMaster> m_master;
};

// Short waits and no TCP: the options of every test system.
comm::datalayer::DatalayerSystemOptions fastOptions();
comm::datalayer::Variant flatbufferValue(flatbuffers::FlatBufferBuilder& b, flatbuffers::uoffset_t root);
bool eventually(const std::function<bool()>& condition, int timeoutMs = 5000);

}  // namespace axprof_test
