// Shared fixture of the master tests: a temporary SNAP_DATA and active
// configuration root, a persistence table answering that root, a diagnosis
// registration, node builders, a data-layer system with broker, and a
// simulated bus segment attached to the port "lo".
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "common/log/diagnosis/i_registration4.h"
#include "common/systemhandler/i_system_state2.h"
#include "ecat_segment/segment.h"
#include "ecm_sim.h"
#include "entry_points/cem_entry_points.h"
#include "ethercat_manager/ethercat_manager.h"
#include "ethercat_master/cem_timings.h"
#include "ethercat_master/ethercat_master.h"
#include "features/scheduler_mgmt/callables/ethercat_callable_control.h"
#include "features/node_builder/node_builder_factory.h"
#include "features/node_builder/node_builder_seam.h"
#include "masterstack/ecm_api.h"
#include "memory_map_generated.h"

namespace comm::ethercat::master {
// The tests reach an instance's parts through this friend of the instance.
struct EthercatMasterParts {
  static InstanceData* instanceData(const EthercatMaster* m) { return m->instanceData(); }
  static LinkLayerInst* linkLayer(const EthercatMaster* m) { return m->linkLayer(); }
  static DataLayerRtInst* dataLayerRt(const EthercatMaster* m) { return m->dataLayerRt(); }
  static SchedulerMgmt3* schedulerMgmt(const EthercatMaster* m) { return m->schedulerMgmt(); }
  static DiagnosisProxyInst* diagnosis(const EthercatMaster* m) { return m->diagnosis(); }
  static JobFactory* jobFactory(const EthercatMaster* m) { return m->jobFactory(); }
  static AsyncJobMgmt* asyncJobs(const EthercatMaster* m) { return m->asyncJobs(); }
  static BackgroundWorkerInst* fileTransfers(const EthercatMaster* m) { return m->fileTransfers(); }
  static DataLayerNrtInst* dataLayerNrt(const EthercatMaster* m) { return m->dataLayerNrt(); }
  static uint32_t switchStep(const EthercatCallableControl* c) { return c->switchStep(); }
};

// The tests' way to the manager's data; the manager names it its friend.
struct CemManagerAccess {
  // Hands out the member as it stands at that moment; the manager keeps it, so a test must not
  // delete it or hold on to it past the manager's own cleanup.
  static ManagerData* data(xEthercatManager* manager) { return manager->m_poManagerData; }
};
}  // namespace comm::ethercat::master

namespace cem_test {

namespace fs = std::filesystem;
using namespace comm::ethercat::master;

// Reads in binary mode so a comparison sees the exact bytes. A file that cannot be opened gives an
// empty string, the same as an empty file.
inline std::string readText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Creates missing parent folders first, since the stream would not, and replaces earlier content.
// The stream closes on return, so code started afterwards reads the full text.
inline void writeText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << text;
}

// Ties a uniquely named directory to the object's lifetime: created in the constructor, removed
// with all its content in the destructor.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six trailing X in place, so it needs a writable buffer:
    // cem_test_XXXXXX may become cem_test_a1B2c3. The path is kept only on success and stays empty
    // otherwise.
    std::string pattern = (fs::temp_directory_path() / "cem_test_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~TempDir() {
    // The overload with an error code reports a failed removal here instead of throwing, which
    // would end the process if it left a destructor.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
};

// The persistence table: only the root of the active configuration.
class PersistenceStub {
 public:
  // The table is cleared before its two entries are set, so the other function pointers are null
  // and must not be called. The handle stores this object's address, so the stub has to stay where
  // it was built for as long as the table is in use.
  explicit PersistenceStub(std::string root) : m_root(std::move(root)) {
    std::memset(&m_itf, 0, sizeof m_itf);
    m_itf.handle = this;
    m_itf.PST_getRootPath = &getRoot;
  }
  const PersistenceHelperItf* table() const { return &m_itf; }

 private:
  // Static because the table holds a plain function pointer; the handle brings back the object
  // that the constructor stored in it.
  static DLR_RESULT getRoot(PST_HANDLE handle, std::string* root) {
    *root = static_cast<PersistenceStub*>(handle)->m_root;
    return DL_OK;
  }
  std::string m_root;
  PersistenceHelperItf m_itf;
};

// Records every diagnosis message: type, main code, detailed code, entity.
class DiagnosisLog : public common::log::diagnosis::ILog4 {
 public:
  struct Entry {
    int32_t type;
    uint32_t main;
    uint32_t detail;
    std::string entity;
    std::string text;  // the dynamic description as the journal would write it
  };
  // The parameters may be null here, which record copes with. The argument list is opened and
  // closed in this function, around the one call that consumes it.
  int32_t logParameters(const common::log::diagnosis::LogType& type, uint32_t main,
                        const common::log::diagnosis::LogParametersExtended* p, ...) override {
    va_list args;
    va_start(args, p);
    record(type, main, p, args);
    va_end(args);
    return 0;
  }
  int32_t logVaList(const common::log::diagnosis::LogType& type, uint32_t main,
                    const common::log::diagnosis::LogParametersExtended& p, va_list args) override {
    // The list belongs to the caller, so there is no va_end here; after the call its arguments are
    // used up and cannot be read again.
    record(type, main, &p, args);
    return 0;
  }
  std::vector<Entry> entries() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
  }

 private:
  // Formats into a local buffer before taking the lock, so the mutex covers only the append. Text
  // beyond 511 characters is cut, and the zeroed buffer gives an empty text when there is no
  // format. Without parameters the entry gets detail 0 and an empty entity. The entity is copied
  // into a string, so the caller's memory may go away afterwards.
  void record(int32_t type, uint32_t main, const common::log::diagnosis::LogParametersExtended* p, va_list args) {
    char text[512] = {};
    if (p != nullptr && p->format != nullptr) std::vsnprintf(text, sizeof text, p->format, args);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back({type, main, p != nullptr ? p->detailedDiagnosisCode : 0,
                         p != nullptr && p->entity != nullptr ? p->entity : "", text});
  }

 public:
  // How often (type, detail) was sent.
  int count(int32_t type, uint32_t detail) const {
    // Walks the copy that entries() returns and takes no lock itself, because the mutex is not
    // recursive. With (2, 10), (2, 11), (2, 10) recorded, count(2, 10) gives 2 and count(1, 10)
    // gives 0.
    int n = 0;
    for (const auto& e : entries()) n += e.type == type && e.detail == detail ? 1 : 0;
    return n;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<Entry> m_entries;
};

// One log serves all registrations, so a test finds the messages of each registrant in m_log, in
// the order they were recorded.
class DiagnosisStub : public common::log::diagnosis::IRegistration4 {
 public:
  // The log is handed out whatever the answer is, so setAnswer changes the return value only and
  // does not hold the log back. The answer is atomic because setAnswer writes it without the
  // mutex.
  int32_t registerDefaultDiagnoses(const std::string& path, std::shared_ptr<common::log::diagnosis::ILog4>& log) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paths.push_back(path);
    log = m_log;
    return m_answer;
  }
  std::shared_ptr<DiagnosisLog> m_log = std::make_shared<DiagnosisLog>();
  int32_t unregisterDefaultDiagnoses(const std::string&) override { return 1; }
  int32_t getDetailedDiagnosisText(uint32_t, uint32_t, std::string&) override { return -1; }
  void setAnswer(int32_t a) { m_answer = a; }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_paths;
  std::atomic<int32_t> m_answer{1};
};

// A system handler that keeps each component's last state.
class SystemHandlerStub : public common::systemhandler::ISystemState2 {
 public:
  class Component : public common::systemhandler::IComponent {
   public:
    explicit Component(std::string name) : m_name(std::move(name)) {}
    std::string getName() const override { return m_name; }
    // Keeps the state number only, not the rest of the passed object. Each call is appended, so
    // publishing the same state twice shows up as two entries.
    int32_t setState(const common::systemhandler::ComponentState& state) override {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_state = state.getState();
      m_published.push_back(m_state);
      return 0;
    }
    common::systemhandler::ComponentState getState() override {
      std::lock_guard<std::mutex> lock(m_mutex);
      return common::systemhandler::ComponentState(m_state);
    }
    // Just raises a flag; the component stays in the stub's list, so a test can still look it up
    // and check its history afterwards.
    int32_t unregister() override {
      m_unregistered = true;
      return 0;
    }
    // Holds the states passed to setState and not the initial one, so it is empty until the first
    // call. The result is a copy and does not grow with later calls.
    std::vector<uint32_t> published() const {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_published;
    }
    std::atomic<bool> m_unregistered{false};

   private:
    std::string m_name;
    mutable std::mutex m_mutex;
    uint32_t m_state = 1;  // registered while the system is in service
    std::vector<uint32_t> m_published;
  };
  // Refuses with null when m_refuse is set. Otherwise it registers in any case: a description
  // whose name cannot be read yields a component with an empty name, and a repeated name adds a
  // second component.
  std::shared_ptr<common::systemhandler::IComponent> registerComponent(
      const comm::datalayer::Variant& description) override {
    if (m_refuse) return nullptr;
    // The name is field 0 of the description.
    std::string name;
    const auto* p = static_cast<const uint8_t*>(description.getData());
    flatbuffers::Verifier v(p, description.getSize());
    // GetRoot follows the offset in the first four bytes without checking it, so the offset is
    // tested first. In a buffer of 40 bytes an offset of 16 passes, while 64 is turned down and
    // leaves the name empty.
    if (p != nullptr && description.getSize() >= 8 && flatbuffers::ReadScalar<uint32_t>(p) < description.getSize()) {
      const auto* t = flatbuffers::GetRoot<flatbuffers::Table>(p);
      // A flatbuffers vtable opens with two 16-bit sizes, so field 0 has its entry at byte 4 and
      // field 1 would have it at 6. The table start is verified first because the later checks
      // read through the vtable. VerifyString accepts an absent field, hence the extra null test
      // before the name is copied.
      if (t->VerifyTableStart(v) && t->VerifyOffset(v, 4) &&
          v.VerifyString(t->GetPointer<const flatbuffers::String*>(4)))
        if (const auto* s = t->GetPointer<const flatbuffers::String*>(4)) name = s->str();
    }
    auto c = std::make_shared<Component>(name);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_components.push_back(c);
    return c;
  }
  std::shared_ptr<Component> component(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Searches from the newest entry, so after a component has registered again under the same
    // name the test gets the current one and not its predecessor.
    for (auto it = m_components.rbegin(); it != m_components.rend(); ++it)
      if ((*it)->getName() == name) return *it;
    return nullptr;
  }
  std::atomic<bool> m_refuse{false};

 private:
  mutable std::mutex m_mutex;
  std::vector<std::shared_ptr<Component>> m_components;
};

// Node builders until the master nodes exist: the instance's address only.
class RootBuilder : public INodeBuilderRoot {};
// Joins path and name with a slash: "a/b" and "m1" give "a/b/m1". A path that already ends in a
// slash would end up with two.
class InstanceBuilder : public INodeBuilderInstance {
 public:
  InstanceBuilder(std::string path, std::string name) : m_address(std::move(path) + "/" + std::move(name)) {}
  std::string getInstanceAddress() override { return m_address; }

 private:
  std::string m_address;
};

// The 56 schemas below types/ethercat/master/, in registration order.
inline const std::vector<std::string> kSchemaNames = {
    "aoe_config_info", "aoe_control", "aoe_data", "bus_load_statistic_counters", "capable_interfaces", "checksum",
    "dc_config_info", "dc_online_info", "dc_slave_config_info", "dc_slave_online_info", "entry_description",
    "eoe_config_info", "fieldbus_config", "foe", "frame_statistic_counters", "frame_statistic_reset",
    "inhibit_time", "instances_create", "link_layer_config_info", "link_layer_online_info",
    "link_layer_statistic_counters", "mailbox_statistic_counters", "mailbox_statistic_reset", "master_info",
    "master_state", "master_status", "msu_config_info", "msu_id_list", "msu_id_to_name", "msu_name_to_id",
    "msu_online_info", "num_configured_mailbox_slaves", "num_configured_slaves", "num_connected_dc_slaves",
    "num_connected_slaves", "object_description", "object_dictionary_list", "parameter", "profile_channel_info",
    "sdo", "slave_address_mapping", "slave_config_info", "slave_eeprom", "slave_online_info", "slave_register",
    "slave_state", "slave_statistic_counters", "slave_statistic_mode_auto",
    "slave_statistic_mode_single_shot_trigger", "slave_status", "slave_to_slave_config_info",
    "slave_to_slave_online_info", "slave_variables_config_info", "task_default_info", "topology_status",
    "voe_data"};

// The 58 addresses an instance's builder registers, relative to the instance, in order.
inline const std::vector<std::string> kInstanceRows = {
    "admin/fieldbus_config", "admin/fieldbus_config/checksum", "admin/fieldbus_status/master_info",
    "admin/fieldbus_status/master_state", "admin/fieldbus_status/master_status",
    "admin/fieldbus_status/num_configured_slaves", "admin/fieldbus_status/num_configured_mailbox_slaves",
    "admin/fieldbus_status/num_connected_slaves", "admin/fieldbus_status/num_connected_dc_slaves",
    "admin/fieldbus_status/topology_status", "admin/fieldbus_statistic/slave/counters",
    "admin/fieldbus_statistic/slave/mode/auto", "admin/fieldbus_statistic/slave/reset",
    "admin/fieldbus_statistic/slave/mode/single_shot/trigger",
    "admin/fieldbus_statistic/slave/mode/single_shot/inhibit_time", "admin/fieldbus_statistic/frame/counters",
    "admin/fieldbus_statistic/frame/reset", "admin/fieldbus_statistic/mailbox/counters",
    "admin/fieldbus_statistic/mailbox/reset", "admin/fieldbus_statistic/link_layer/*",
    "admin/fieldbus_statistic/link_layer/*/counters", "admin/fieldbus_statistic/link_layer/*/reset",
    "admin/master_sync_units/config_info", "admin/master_sync_units/online_info",
    "admin/master_sync_units/id_mapping/id_list", "admin/master_sync_units/id_mapping/id_to_name",
    "admin/master_sync_units/id_mapping/name_to_id", "admin/distributed_clocks/config_info",
    "admin/distributed_clocks/online_info", "device_access/distributed_clock/config_info",
    "device_access/distributed_clock/online_info", "admin/link_layer/*", "admin/link_layer/*/config_info",
    "admin/link_layer/*/online_info", "admin/user_data/volatile/string", "admin/slave_to_slave/config_info",
    "admin/slave_to_slave/online_info", "admin/task_config/task_default_info", "device_access/aoe/config_info",
    "device_access/aoe/control", "device_access/aoe/data", "device_access/aoe/data/readwrite",
    "device_access/coe/entry_description", "device_access/coe/object_description",
    "device_access/coe/object_dictionary_list", "device_access/coe/sdo", "device_access/coe/profile_channel_info",
    "device_access/eoe/config_info", "device_access/soe/parameter", "device_access/voe/data",
    "device_access/slave_config_info", "device_access/slave_eeprom", "device_access/slave_online_info",
    "device_access/slave_register", "device_access/slave_state", "device_access/slave_status",
    "device_access/slave_address_mapping", "device_access/slave_variables/config_info"};

// Replaces the creators behind the seam for the whole process, so it must run before the first
// builder is requested; the fixture's TearDown puts null back. The lambdas capture nothing and
// take all they need from their arguments.
inline void installNodeBuilders() {
  node_builder_seam::vSetCreators(
      [](comm::datalayer::IProvider&, const std::string&, const std::string&) { return new RootBuilder(); },
      [](IEthercatMaster*, comm::datalayer::IProvider&, const std::string& path, const std::string& name,
         const std::string&) { return new InstanceBuilder(path, name); });
}

// Cuts the pauses and periods to at most 50 ms, since each test starts and stops its own system,
// and leaves the ready and acknowledge waits at 2000 ms.
inline comm::datalayer::DatalayerSystemOptions fastOptions() {
  comm::datalayer::DatalayerSystemOptions o;
  o.startPauseMs = 0;
  o.brokerStartDelayMs = 20;
  o.tcpPortFrontend = 0;
  o.tcpPortBackend = 0;
  o.clientOptions.reconnectMs = 50;
  o.clientOptions.readyWaitMs = 2000;
  o.clientOptions.disconnectPauseMs = 5;
  o.providerOptions.ackWaitMs = 2000;
  o.providerOptions.reconnectMs = 50;
  o.providerOptions.disconnectPauseMs = 5;
  o.providerOptions.endPauseMs = 5;
  o.providerOptions.holder.keepAlivePeriodMs = 50;
  return o;
}

// Real-time memories in this process, for the layouts and the cycle while
// the data layer's own real-time memory answers DL_UNSUPPORTED. Everything
// else goes to the real factory.
class MemoryFactory : public comm::datalayer::IDataLayerFactory2 {
 public:
  // The state behind one address. Owner and User objects share it through shared pointers, so a
  // user that is still open keeps valid bytes after the owner has deleted the memory.
  struct Area {
    std::vector<uint8_t> bytes;
    comm::datalayer::MemoryType type;
    comm::datalayer::Variant map;
    // Stays 0 until the owner sets a map that passes verification.
    uint32_t revision = 0;
  };
  class Owner : public comm::datalayer::IMemoryOwner {
   public:
    explicit Owner(std::shared_ptr<Area> a) : m_area(std::move(a)) {}
    // Access is granted only for the revision of the current map. With a map of revision 7, asking
    // with 7 gives the bytes, while 6 gives DL_RT_WRONGREVISON and leaves data untouched. No lock
    // is taken, so endAccess has nothing to release, and an owner and a user can hold the pointer
    // at the same time.
    comm::datalayer::DlResult beginAccess(uint8_t*& data, uint32_t revision) override {
      if (revision != m_area->revision) return DL_RT_WRONGREVISON;
      data = m_area->bytes.data();
      return DL_OK;
    }
    comm::datalayer::DlResult endAccess() override { return DL_OK; }
    comm::datalayer::DlResult getSize(uint64_t& size) override {
      size = m_area->bytes.size();
      return DL_OK;
    }
    comm::datalayer::DlResult getType(comm::datalayer::MemoryType& type) override {
      type = m_area->type;
      return DL_OK;
    }
    comm::datalayer::DlResult getMemoryMap(comm::datalayer::Variant& map) override {
      map = m_area->map;
      return DL_OK;
    }
    comm::datalayer::DlResult setMemoryMap(const comm::datalayer::Variant& map) override {
      m_area->map = map;
      const auto* p = static_cast<const uint8_t*>(map.getData());
      flatbuffers::Verifier v(p, map.getSize());
      // Reset before the check, so a buffer that is no valid memory map leaves 0 and not the
      // revision of the map before it. The map is stored and DL_OK returned either way.
      m_area->revision = 0;
      if (comm::datalayer::VerifyMemoryMapBuffer(v)) m_area->revision = comm::datalayer::GetMemoryMap(p)->revision();
      return DL_OK;
    }
    // Does nothing, because an area leaves the factory through deleteMemorySync.
    void destroy() override {}
    std::shared_ptr<Area> m_area;
  };
  // The reading side of an Area, without a way to set the map. It compares against the shared
  // revision at each beginAccess, so a new map from the owner makes a user with the old revision
  // fail on its next access.
  class User : public comm::datalayer::IMemoryUser {
   public:
    explicit User(std::shared_ptr<Area> a) : m_area(std::move(a)) {}
    comm::datalayer::DlResult beginAccess(uint8_t*& data, uint32_t revision) override {
      if (revision != m_area->revision) return DL_RT_WRONGREVISON;
      data = m_area->bytes.data();
      return DL_OK;
    }
    comm::datalayer::DlResult endAccess() override { return DL_OK; }
    comm::datalayer::DlResult getSize(uint64_t& size) override {
      size = m_area->bytes.size();
      return DL_OK;
    }
    comm::datalayer::DlResult getType(comm::datalayer::MemoryType& type) override {
      type = m_area->type;
      return DL_OK;
    }
    comm::datalayer::DlResult getMemoryMap(comm::datalayer::Variant& map) override {
      map = m_area->map;
      return DL_OK;
    }
    std::shared_ptr<Area> m_area;
  };

  // The real factory is borrowed and must be alive whenever a client or provider is created
  // through this one.
  explicit MemoryFactory(comm::datalayer::IDataLayerFactory2* real) : m_real(real) {}
  comm::datalayer::IClient* createClient(const std::string& c) override { return m_real->createClient(c); }
  comm::datalayer::IProvider* createProvider(const std::string& c) override { return m_real->createProvider(c); }
  comm::datalayer::IClient* createClient2(const std::string& c) override { return m_real->createClient2(c); }
  comm::datalayer::IProvider* createProvider2(const std::string& c) override { return m_real->createProvider2(c); }
  // Refuses without ever calling the callback, so code under test has to use the synchronous form
  // to get a memory here.
  comm::datalayer::DlResult createMemoryAsync(const std::string&, comm::datalayer::IProvider*, uint64_t,
                                              comm::datalayer::MemoryType, comm::datalayer::Variant&,
                                              const MemoryOwnerCallback&) override {
    return DL_UNSUPPORTED;
  }
  comm::datalayer::DlResult createMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>& owner,
                                             const std::string& address, comm::datalayer::IProvider* provider,
                                             uint64_t size, comm::datalayer::MemoryType type,
                                             comm::datalayer::Variant&) override {
    // Drops the map argument: a memory made this way also starts at revision 0 and needs
    // setMemoryMap before it has another.
    return createMemorySync(owner, address, provider, size, type);
  }
  comm::datalayer::DlResult createMemoryAsync(const std::string&, comm::datalayer::IProvider*, uint64_t,
                                              comm::datalayer::MemoryType, const MemoryOwnerCallback&) override {
    return DL_UNSUPPORTED;
  }
  comm::datalayer::DlResult createMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>& owner,
                                             const std::string& address, comm::datalayer::IProvider*, uint64_t size,
                                             comm::datalayer::MemoryType type) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An address can be taken once; it is free again after deleteMemorySync has removed its area.
    if (m_areas.count(address) != 0) return DL_CREATION_FAILED;
    auto area = std::make_shared<Area>();
    // A non-zero fill lets a test tell bytes that nobody wrote from bytes that were set to zero.
    area->bytes.assign(size, 0xA5);
    area->type = type;
    m_areas[address] = area;
    owner = std::make_shared<Owner>(area);
    return DL_OK;
  }
  comm::datalayer::DlResult deleteMemoryAsync(std::shared_ptr<comm::datalayer::IMemoryOwner>&,
                                              const MemoryCallback&) override {
    return DL_UNSUPPORTED;
  }
  // The owner does not know its address, so the area is found by comparing the shared Area
  // pointers. The cast holds because the owners this factory gives out are Owner objects. A null
  // owner is answered with DL_OK and leaves no trace in the release list.
  comm::datalayer::DlResult deleteMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>& owner) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (owner) m_releases.push_back("delete");
    for (auto it = m_areas.begin(); it != m_areas.end(); ++it)
      if (owner && static_cast<Owner*>(owner.get())->m_area == it->second) {
        // Erasing invalidates the iterator, so the loop has to end here.
        m_areas.erase(it);
        break;
      }
    owner.reset();
    return DL_OK;
  }
  // Works only after the owner has created the memory; for an unknown address user stays as it
  // was. Several users may open the same area.
  comm::datalayer::DlResult openMemory(std::shared_ptr<comm::datalayer::IMemoryUser>& user,
                                       const std::string& address) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_areas.find(address);
    if (it == m_areas.end()) return DL_INVALID_ADDRESS;
    user = std::make_shared<User>(it->second);
    return DL_OK;
  }
  comm::datalayer::DlResult closeMemory(std::shared_ptr<comm::datalayer::IMemoryUser>& user) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Goes into the same list as "delete", so a test can check the order across both kinds: a user
    // closed before its owner is deleted gives "close", "delete".
    if (user) m_releases.push_back("close");
    user.reset();
    return DL_OK;
  }
  // The returned pointer keeps the area alive even after its deletion. The mutex guards the map of
  // areas and not the bytes, so a test reading them while a cycle runs must do its own
  // synchronising.
  std::shared_ptr<Area> area(const std::string& address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_areas.find(address);
    return it == m_areas.end() ? nullptr : it->second;
  }
  // "delete" and "close" in the order the memories were given back.
  std::vector<std::string> releases() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_releases;
  }

 private:
  comm::datalayer::IDataLayerFactory2* m_real;
  std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<Area>> m_areas;
  std::vector<std::string> m_releases;
};

// Plain function for the simulated port's callback. The context must be the Segment pointer given
// to ecmSimAttach, since the cast cannot check it.
inline bool simProcess(void* ctx, uint8_t* frame, size_t size) {
  return static_cast<ecat_segment::Segment*>(ctx)->processFrame(frame, size);
}

// One process per test: the stack's masters and the port "lo" are
// process-wide. Waits shortened.
class MasterFixture : public ::testing::Test {
 protected:
  // The order matters: the folders exist before the persistence table and the environment point at
  // them, and the system is created before the memory factory that borrows its factory. A derived
  // fixture has to call this first and add its own parts afterwards.
  void SetUp() override {
    installNodeBuilders();
    cemTimings().cyclicStartPauseMs = 0;
    cemTimings().configPauseBeforeMs = 0;
    cemTimings().configPauseAfterMs = 0;
    cemTimings().nicSyncAttempts = 0;
    cemTimings().archiveInitPauseMs = 1;
    m_snap = m_dir.path() / "snap";
    // The root is passed on with its trailing slash. bundleConfig() joins through fs::path, which
    // adds no second one: "/x/active/" becomes "/x/active/comm.ethercat.master/config".
    m_root = (m_dir.path() / "active").string() + "/";
    fs::create_directories(m_snap);
    fs::create_directories(m_root);
    // The last argument makes the call replace a value inherited from the environment, so a test
    // never writes into a real data folder.
    setenv("SNAP_DATA", m_snap.c_str(), 1);
    m_persistence = std::make_unique<PersistenceStub>(m_root);
    m_system = std::make_unique<comm::datalayer::DatalayerSystem>((m_dir.path() / "dl").string(), fastOptions());
    m_system->start(true);
    m_memory = std::make_unique<MemoryFactory>(m_system->factory());
    // Clears the process-wide bundle data, so services have to be provided after SetUp; set
    // earlier, they would be wiped here.
    std::memset(&rCEM_BundleData, 0, sizeof rCEM_BundleData);
  }
  // Takes things down from the user to the used: the master stops and is deinitialised while port,
  // provider and builders still exist, then the segment goes, then the data layer. It also runs
  // for tests that never initialised the master, so the results of the two calls are not checked.
  void TearDown() override {
    u32CEM_Stop();
    u32CEM_DeInit();
    detachSegment();
    m_system->stop(false);
    m_system.reset();
    node_builder_seam::vSetCreators(nullptr, nullptr);
  }

  // The bundle data before init; `fakeMemory` puts the in-process memories in.
  void provideServices(bool fakeMemory) {
    // Both arms of the conditional need one pointer type, hence the cast. With the in-process
    // memories chosen, clients and providers still come from the real factory.
    u32CEM_SetDataLayerFactory(fakeMemory ? static_cast<comm::datalayer::IDataLayerFactory2*>(m_memory.get())
                                          : m_system->factory());
    u32CEM_SetPersistenceHelper(m_persistence->table());
    u32CEM_SetDiagnosisRegistration4(&m_diagnosis);
    u32CEM_SetSystemStateHandler(&m_systemHandler);
    u32CEM_SetBundlePath((m_dir.path() / "bundle").c_str());
  }

  void attachSegment(const ecat_segment::SegmentDescription& desc) {
    // The port keeps a raw pointer to this segment, so detach before attaching another: the
    // assignment destroys the previous one.
    m_segment = std::make_unique<ecat_segment::Segment>(desc);
    // A failed ASSERT leaves only this function and not the test that called it; the test goes on
    // unless it checks for a fatal failure.
    ASSERT_EQ(ecmSimAttach("lo", &simProcess, m_segment.get()), ECM_S_OK);
  }
  void detachSegment() {
    // The segment object itself lives on until the fixture is destroyed, so the port is never left
    // pointing at freed memory by this call.
    if (m_segment) ecmSimDetach("lo");
  }

  fs::path bundleConfig() const { return fs::path(m_root) / "comm.ethercat.master" / "config"; }

  void writeInstancesIni(const std::string& text) { writeText(bundleConfig() / "instances.ini", text); }

  static uint32_t create(const std::string& name, const char* port, std::string* address = nullptr) {
    rCEM_LINK_LAYER_CONFIG_INFO link{};
    // Copies at most one byte less than the array holds. The struct was zeroed above, so the last
    // byte stays the terminator even for a port name that is too long.
    std::strncpy(link.acPort, port, sizeof link.acPort - 1);
    rCEM_TASK_DEFAULT_CONFIG task;
    std::string out;
    const uint32_t r = u32CEM_CreateInstanceFromDataLayer(name, &link, out, &task);
    // The address is copied out on failure too, so a caller has to check the result before using
    // it.
    if (address != nullptr) *address = out;
    return r;
  }

  // One bus cycle by hand. Received frames are processed first, so the answers to the previous
  // cycle's frames are in before new ones go out, and the administration then works on that fresh
  // input. Results are ignored: a cycle that fails shows up as a state not reached.
  static void cycle(uint32_t number) {
    ECM_UINT32 frames = 0;
    u32ECM_ProcessAllRxFrames(number, nullptr);
    u32ECM_SendAllCyclicFrames(number, &frames);
    u32ECM_SendAllAcyclicFrames(number, &frames);
    u32ECM_ProcessAdministration(number, nullptr);
  }
  // Requests the state and then drives the change itself, as no scheduler task is needed for it.
  // The state is read before each cycle, so a master already there returns true without one. The
  // limit is 3000 cycles and not a time, and nothing sleeps in between.
  static bool reach(uint32_t number, eECM_State state) {
    if (u32ECM_SetMasterState(number, state, 0) != ECM_S_OK) return false;
    for (int i = 0; i < 3000; ++i) {
      // Set anew in each round, so a failed query leaves UNKNOWN and is not taken for the wanted
      // state.
      eECM_State s = eECM_State_UNKNOWN;
      u32ECM_GetMasterState(number, &s);
      if (s == state) return true;
      cycle(number);
    }
    return false;
  }

  // Declared first so that it is destroyed last: members go in reverse order, and the folder is
  // removed only after the objects that may still have files in it.
  TempDir m_dir;
  fs::path m_snap;
  std::string m_root;
  std::unique_ptr<PersistenceStub> m_persistence;
  DiagnosisStub m_diagnosis;
  SystemHandlerStub m_systemHandler;
  std::unique_ptr<comm::datalayer::DatalayerSystem> m_system;
  std::unique_ptr<MemoryFactory> m_memory;
  std::unique_ptr<ecat_segment::Segment> m_segment;
};

}  // namespace cem_test
