/*
 * Builds a running kernel around objects and nodes whose behaviour a test can steer. Kernel sets
 * its options and object creator in the constructor, and start() takes it through init, run and
 * the wait for the configuration state. injectKernel then publishes the kernel's parts in the
 * ExtDepMgr singleton, and releaseKernel empties that singleton again, which has to happen while
 * the Kernel still exists. TestProviderMgr creates the fixture nodes, which turn data-layer reads
 * and writes into calls on the kernel's configuration objects. FixtureState is shared between the
 * test and these nodes, so it must outlive the provider manager.
 */
#pragma once
// A motion kernel in "Configuration" with test axes and kinematics that
// carry the kernel's real configuration objects, and fixture configuration
// nodes at motion/axs/*/cfg, motion/kin/*/cfg and motion/cfg that serve the
// test schemas. Shared by the tests and the benchmarks.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/persistence_helper.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "motion/core/cfg/axs_cfg.h"
#include "motion/core/cfg/kin_cfg.h"
#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/dia/dia.h"
#include "motion/core/provider_new/backup_restore_mgr.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/provider_new/nodes/node_base_units.h"
#include "motion/core/provider_new/provider_mgr.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_save_load.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/testing/obj_creator.h"
#include "motion/core/testing/system_options.h"
#include "../../mov.kernel/tests/motion_sys_access.h"
#include "../../mov.kernel/tests/obj_creator_fns.h"
#include "motion/core/system/mov_kernel_cmp.h"
#include "motion/core/system/system.h"
#include "persistence_param_generated.h"
#include "test_axs_cfg_generated.h"
#include "test_components_generated.h"
#include "test_kin_cfg_generated.h"
#include "test_sys_cfg_generated.h"
#include "testing/build_path.h"
#include "testing/persistence_folder.h"
#include "testing/temp_folder.h"

namespace motion::core::provider_new {
// What the tests need of a provider manager beyond its interface: a short
// wait of `run`, its node list and what its provider registered.
struct ProviderMgrTestAccess {
  // Both values change under the manager's own mutex, so a reader that holds it sees them as a
  // pair. A period of 0 is stored as 1, while a timeout of 0 is kept as given.
  static void setWaitTiming(ProviderMgr& m, std::uint32_t timeoutMs, std::uint32_t periodMs) {
    std::lock_guard<std::recursive_mutex> lock(m.m_mutex);
    m.m_waitTimeoutMs = timeoutMs;
    m.m_waitPeriodMs = periodMs == 0 ? 1 : periodMs;
  }
  // Copies the addresses while the lock is held, so the caller may walk the result even if the
  // manager changes its node list afterwards. The order is that of the list.
  static std::vector<std::string> nodeAddresses(const ProviderMgr& m) {
    std::lock_guard<std::recursive_mutex> lock(m.m_mutex);
    std::vector<std::string> addresses;
    for (const auto& entry : m.m_nodes) addresses.push_back(entry.address);
    return addresses;
  }
  static bool hasProvider(const ProviderMgr& m) {
    std::lock_guard<std::recursive_mutex> lock(m.m_mutex);
    return m.m_provider != nullptr;
  }
  // False has two causes: there is no provider yet, or the lookup gave a failure code. Failure
  // codes have the top bit set, so they turn negative once cast to a signed 32-bit value; the null
  // test must come first because the lookup goes through the provider.
  static bool registeredType(const ProviderMgr& m, const std::string& address, comm::datalayer::Variant& out) {
    std::lock_guard<std::recursive_mutex> lock(m.m_mutex);
    return m.m_provider != nullptr && static_cast<int32_t>(m.m_provider->getRegisteredType(address, out)) >= 0;
  }
};
// The free functions spare the tests the access struct's name; the struct alone touches the
// manager's members.
inline void setWaitTiming(ProviderMgr& m, std::uint32_t timeoutMs, std::uint32_t periodMs) {
  ProviderMgrTestAccess::setWaitTiming(m, timeoutMs, periodMs);
}
inline std::vector<std::string> nodeAddresses(const ProviderMgr& m) { return ProviderMgrTestAccess::nodeAddresses(m); }
inline bool hasProvider(const ProviderMgr& m) { return ProviderMgrTestAccess::hasProvider(m); }
inline bool registeredType(const ProviderMgr& m, const std::string& address, comm::datalayer::Variant& out) {
  return ProviderMgrTestAccess::registeredType(m, address, out);
}
// The bound of the save and load workers and the wait for their lock.
struct SaveLoadTestAccess {
  // The workers are one shared instance, so a limit set here stays in force for later tests until
  // it is set again.
  static void setLimit(std::size_t limit) {
    SaveLoadWorkers& workers = SaveLoadWorkers::instance();
    std::lock_guard<std::mutex> lock(workers.m_mutex);
    workers.m_limit = limit;
  }
  // The wait is a static atomic of the lock class: the change needs no mutex and holds for later
  // locks in the same process too.
  static void setWait(std::chrono::milliseconds wait) { SaveLoadLock::s_waitMs.store(wait.count()); }
  // Counts the entries not yet marked done. A worker that has finished but is still in the list
  // adds 0, so the result can be smaller than the list.
  static std::size_t running() {
    SaveLoadWorkers& workers = SaveLoadWorkers::instance();
    std::lock_guard<std::mutex> lock(workers.m_mutex);
    std::size_t count = 0;
    for (const auto& worker : workers.m_workers) count += worker.done ? 0 : 1;
    return count;
  }
};
}  // namespace motion::core::provider_new

namespace nodes_test {

using namespace motion::core;
using namespace std::chrono_literals;
namespace dl = comm::datalayer;
namespace pn = motion::core::provider_new;

// Owns a directory for the lifetime of the object. Keep one owner per directory and pass it by
// reference: a copy would carry the same path and remove the directory when it goes.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable string and
    // not a literal. It returns null if the directory can't be made.
    std::string pattern = testing_support::tempPattern("movnodes-XXXXXX");
    const char* made = ::mkdtemp(pattern.data());
    m_path = made != nullptr ? made : "/tmp/movnodes-fallback";
  }
  ~TempDir() {
    // The overload with an error code doesn't throw on a failed removal; an exception leaving a
    // destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// Stands in for a real axis: the diagnosis and configuration are the kernel's own classes, the
// rest are fixed answers. The kernel therefore stores real limits and types in it, which
// AxsCfgNode reads back.
class TestAxis : public IObj, public IObjAxs {
 public:
  // The state machine is passed straight on to the configuration. It may be null for a test that
  // uses just the diagnosis.
  TestAxis(const std::string& name, state::IStateMachine* stm) : m_cfg(&m_dia, stm) {
    m_dia.init(name, ObjectType::Axis);
  }
  ObjectType getObjectType() const override { return ObjectType::Axis; }
  IObjAxs* toIObjAxs() override { return this; }
  IObjKin* toIObjKin() override { return nullptr; }
  dia::IDia* getDiagnosis() override { return &m_dia; }
  const std::atomic<ErrLevel>* getErrLevel() const override {
    // One constant level serves all test axes. It fits setErrLevel, which stores nothing and
    // returns false, so the level stays UNDEFINED whatever the kernel reports.
    static const std::atomic<ErrLevel> level{ErrLevel::UNDEFINED};
    return &level;
  }
  bool setErrLevel(ErrLevel, bool) override { return false; }
  IObj* toIObj() override { return this; }
  // A test axis has no cyclic data, so code that asks for it gets null and must check.
  data::IAxsData* getData() override { return nullptr; }
  cfg::IAxsCfg* getAxsCfg() override { return &m_cfg; }
  cfg::ICfgBase* getCfg() override { return &m_cfg; }
  cfg::AxsCategory getAxsCategory() const override { return cfg::DRIVEAXS; }
  // The boot finds the test objects consistent and ready at once.
  bool checkConsistency() override { return false; }
  MotionResult reset() override { return 0x140000; }
  MotionResult prepareForRunning() override { return 0x140000; }
  MotionResult checkAxisType() override { return 0x140000; }
  // At rest and without power: the system may switch at any time.
  bool axisStopped() override { return true; }
  cfg::AxsCfg& cfg() { return m_cfg; }

 private:
  // Declared before the configuration on purpose: m_cfg receives the address of m_dia in the
  // constructor, and members are built in declaration order and destroyed in reverse. The
  // diagnosis thus exists for the whole life of the configuration.
  dia::Dia m_dia;
  cfg::AxsCfg m_cfg;
};

// The counterpart of TestAxis for kinematics, with a real KinCfg and fixed answers. toIObjAxs
// gives null and toIObjKin gives the object, the other way round from the axis, which is how
// callers tell the two kinds apart.
class TestKin : public IObj, public IObjKin {
 public:
  TestKin(const std::string& name, state::IStateMachine* stm) : m_cfg(&m_dia, stm) {
    m_dia.init(name, ObjectType::Kinematics);
  }
  ObjectType getObjectType() const override { return ObjectType::Kinematics; }
  IObjAxs* toIObjAxs() override { return nullptr; }
  IObjKin* toIObjKin() override { return this; }
  dia::IDia* getDiagnosis() override { return &m_dia; }
  const std::atomic<ErrLevel>* getErrLevel() const override {
    // Shared by all test kinematics and never changed, as setErrLevel below refuses each request.
    static const std::atomic<ErrLevel> level{ErrLevel::UNDEFINED};
    return &level;
  }
  bool setErrLevel(ErrLevel, bool) override { return false; }
  IObj* toIObj() override { return this; }
  data::IKinData* getData() override { return nullptr; }
  cfg::IKinCfg* getKinCfg() override { return &m_cfg; }
  cfg::ICfgBase* getCfg() override { return &m_cfg; }
  // The boot finds the test objects consistent and ready at once.
  bool checkConsistency() override { return false; }
  MotionResult reset() override { return 0x140000; }
  MotionResult prepareForRunning() override { return 0x140000; }
  bool kinStopped() override { return true; }

 private:
  // Must stay above m_cfg, which keeps the address of this member from its construction on.
  dia::Dia m_dia;
  cfg::KinCfg m_cfg;
};

// The fixture's test axes and kinematics, the objects its kernel builds
// unless a test hands it others.
inline std::shared_ptr<motion::core::testing::IMotionObjCreator> testObjects() {
  // The two functions run when the kernel creates an object, not here, so the state machine is
  // fetched from the system that asks. The number passed along for an axis is ignored.
  return std::make_shared<systest::FnObjCreator>(
      [](ISystem* sys, const char* name, std::uint32_t) -> IObj* { return new TestAxis(name, sys->getStateMachine()); },
      [](ISystem* sys, const char* name) -> IObj* { return new TestKin(name, sys->getStateMachine()); });
}
using systest::useAxes;
using systest::useKinematics;

// Shortens the kernel's pauses to micro- and milliseconds so that a test boots and deletes objects
// quickly. The values have to be in place before Kernel::start() calls init.
inline motion::core::testing::SystemOptions fastOptions() {
  motion::core::testing::SystemOptions options;
  options.stateLockTimeout = 200ms;
  options.objectTiming.garbageDelay = 5ms;
  options.objectTiming.clearDelay = 1ms;
  options.objectTiming.clearTimeout = 500ms;
  options.objectTiming.pollStep = 1ms;
  options.objectTiming.ageUnit = 1ms;
  options.workerTiming.burstPause = std::chrono::microseconds(200);
  options.workerTiming.passPause = std::chrono::microseconds(100);
  options.stopPause = 0ms;
  // The boot timing sits behind a shared pointer, so copies of the options refer to the same
  // object; changing it through one copy changes it for the others.
  auto boot = std::make_shared<BootTiming>();
  boot->pollPause = std::chrono::microseconds(200);
  // These limits count polls, not time. At one pause of 200 microseconds per poll, 20000 polls
  // come to at least 4 s and the 2000 below to at least 0.4 s, so a longer pause also stretches
  // the limits.
  boot->firstCallablePolls = 20000;
  boot->laterCallablePolls = 2000;
  boot->axisProfilePolls = 20000;
  boot->configEntryDelay = 0ms;
  boot->deviceErrorTimePerAxis = 200ms;
  boot->resetPolls = 50;
  boot->stateRetryPause = std::chrono::microseconds(200);
  options.bootTiming = boot;
  return options;
}

// Takes the place of the component in the system state handling: it accepts each state change with
// 0, remembers none of them and always reports state 0.
class NullComponent : public ::common::systemhandler::IComponent {
 public:
  std::string getName() const override { return "mov.kernel"; }
  int32_t setState(const ::common::systemhandler::ComponentState&) override { return 0; }
  ::common::systemhandler::ComponentState getState() override {
    return ::common::systemhandler::ComponentState(0);
  }
  int32_t unregister() override { return 0; }
};

// The owning component of the test system: a kernel component that answers
// with the test's system functions and provider manager.
class Env : public MovKernelCmp, public motion::core::testing::ProviderMgrSource {
 public:
  // Stores the pointer without using it, so it may be built while the rest of the kernel is still
  // being set up.
  explicit Env(MotionSys* sys) : m_sys(sys) {}
  // This and the next two getters answer null: the kernel gets no provider manager, data layer or
  // persistence helper from its component. Tests that need a data-layer factory hand it to
  // injectKernel.
  provider_new::IProviderMgr* getProviderMgr() override { return nullptr; }
  comm::datalayer::IDataLayerFactory* getDataLayer() override { return nullptr; }
  const PersistenceHelperItf* getPersistenceHelper() override { return nullptr; }
  std::string getBundleName() const override { return ""; }
  MotionSys* getSysIFClass() override { return m_sys; }
  const MotionSys* getSysIFClass() const override { return m_sys; }

 private:
  MotionSys* m_sys;
};

// The kernel's system core with its system functions, booted to
// "Configuration".
class Kernel {
 public:
  // Everything the boot will ask for is set here, before start(): the timing, the owning
  // component, the state component and the creator of the test objects. A test that wants other
  // objects sets its own creator between construction and start().
  Kernel() : env(&motionSys) {
    motion::core::testing::setSystemOptions(system, fastOptions());
    system.setMovKernelCmp(&env);
    motionSys.setSystemStateComponent(std::make_shared<NullComponent>());
    motion::core::testing::setObjCreator(motionSys, testObjects());
  }
  // The stop runs in the destructor's body because the system still holds the address of env. Once
  // the body ends, env is destroyed first, then motionSys, then system.
  ~Kernel() {
    motionSys.clearExtDepRecord();
    system.stop();
  }
  // The setup boot has ended once its end time stamp is written.
  bool setupBootEnded() {
    // Needs an existing boot manager, since it calls through the pointer without a check; start()
    // tests for null before it comes here. The two times and the begin stamp are fetched because
    // the call delivers all four together.
    double elapsed = 0.0;
    double own = 0.0;
    std::string begin;
    std::string end;
    system.getBootMgr()->getBootingTimes(elapsed, own, begin, end);
    return !end.empty();
  }
  // Runs the start sequence once. False means that a step refused or that the configuration state
  // wasn't reached within 3 s; in either case the destructor still stops the system.
  bool start() {
    if (!system.init(false, 100)) return false;
    // Fills the system table and the data table, both with this handle.
    if (motionSys.init(&system) != 0x100000u) return false;
    if (!system.run()) return false;
    // The steady clock keeps the limit at 3 s even if the system time is changed during the test.
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < end) {
      const char* s = motionSys.getMotionState();
      // The state text alone isn't enough: the setup boot must have written its end stamp too, or
      // a test could begin in the middle of it. The order matters, as the null tests guard
      // setupBootEnded() and the std::string built from s.
      if (system.getBootMgr() != nullptr && setupBootEnded() && s != nullptr &&
          std::string(s) == "Configuration") {
        return true;
      }
      std::this_thread::sleep_for(200us);
    }
    return false;
  }
  // Gives null both for an unknown name and for an object of another class, for example a
  // kinematics or an axis made by a test's own creator. The kernel keeps the object, so the
  // pointer is valid only as long as the object exists there.
  TestAxis* axis(const std::string& name) { return dynamic_cast<TestAxis*>(motionSys.getMotionObject(name.c_str())); }
  TestKin* kin(const std::string& name) { return dynamic_cast<TestKin*>(motionSys.getMotionObject(name.c_str())); }

  // The declaration order counts: env takes the address of motionSys and therefore comes after it.
  System system;
  systest::TestMotionSys motionSys;
  Env env;
};

// What the fixture configuration nodes keep besides the kernel's values.
struct FixtureState {
  // Guards the two maps below. The nodes take it even for reading, because their lookup with []
  // inserts an entry for a name that isn't there yet.
  std::mutex mutex;
  // An axis without an entry reads as an empty profile; likewise, a kinematics missing from the
  // next map has 0 sets.
  std::map<std::string, std::string> axisProfiles;  // axis name -> profile
  std::map<std::string, int> jntTrafoSets;          // kinematics name -> number of sets
  // Counts the axis writes that were carried out. A refused write, whether from a bad address, a
  // wrong type or failAxisWrites, leaves it unchanged.
  std::atomic<int> axisWrites{0};
  std::atomic<bool> failAxisWrites{false};
  std::atomic<bool> failAxisReads{false};
  // Called in every axis write before it is taken; set before the provider runs.
  std::function<void()> onAxisWrite;
};

// The metadata of a fixture node: its schema's type address for reading and
// writing.
inline void answerTypedMetadata(pn::NodeBase& node, const pn::MetaDataInfo& info, const std::string& address,
                                const pn::NodeBase::ResponseCallback& callback) {
  // Filled by createTypeString, which also receives the callback. When it fails, this function
  // returns without an answer of its own, so a second answer can't follow. On success the same
  // address serves as read and write type.
  std::string type;
  if (!node.createTypeString(address, type, callback, false)) return;
  pn::ProviderHelper::createMetaData3(address, type, info, callback, "", true);
}

// motion/axs/*/cfg: the limit and the axis type of the real axis
// configuration, the profile from the fixture.
class AxsCfgNode : public pn::NodeBase {
 public:
  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    answerTypedMetadata(*this, m_metaDataInfo, address, callback);
  }
  // The state is kept as a plain pointer. Flags of 3 make the metadata name both a read and a
  // write type, and node class 3 is the one for which a save node is referenced; the provider
  // helper tests check both.
  AxsCfgNode(pn::IProviderMgr* mgr, FixtureState* state) : NodeBase(mgr), m_state(state) {
    m_metaDataInfo.bfbsPath = "test_axs_cfg.bfbs";
    m_metaDataInfo.nodeClass = 3;
    m_metaDataInfo.flags = 3;
  }
  // Joins two sources: limits and type come from the kernel's axis, the profile from FixtureState.
  // An unknown axis and a read failure forced by the test look the same to the client, as both
  // answer DL_INVALID_ADDRESS.
  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    cfg::IAxsCfg* axsCfg = nullptr;
    std::string name;
    pn::ProviderHelper::getAxisName(address, name);
    if (static_cast<int32_t>(getObjectCfg(address, axsCfg)) < 0 || axsCfg == nullptr || m_state->failAxisReads.load()) {
      callback(dl::DL_INVALID_ADDRESS, nullptr);
      return;
    }
    std::string profile;
    {
      // The lock covers just the lookup. The answer goes out after the block has ended, so a
      // callback that takes the same mutex doesn't block itself.
      std::lock_guard<std::mutex> lock(m_state->mutex);
      profile = m_state->axisProfiles[name];
    }
    flatbuffers::FlatBufferBuilder fbb;
    // FlatBuffers can't nest one object inside another under construction, so strings and the
    // properties table have to be finished before the outer table is begun.
    const auto type = fbb.CreateString(axsCfg->getAxisType() == cfg::AXS_TYPE_ROTATIONAL ? "ROTATIONAL" : "LINEAR");
    const auto props = motion::test::CreateTestAxsCfgProperties(fbb, type);
    const auto prof = fbb.CreateString(profile);
    // The 0 is an empty offset and leaves that field out of the table, so a reader gets null for
    // it.
    fbb.Finish(motion::test::CreateTestAxsCfg(fbb, 0, prof, axsCfg->getLimVelPos(), axsCfg->getLimAcc(), props));
    Variant value;
    // The builder owns the bytes and lives until the method returns, hence beyond the callback.
    value.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
    callback(dl::DL_OK, &value);
  }
  // Checks first, changes last: address, forced failure, data type and buffer are all tested
  // before a setter runs, so a refused write leaves the axis as it was. The profile and the
  // acceleration limit in the data aren't taken over.
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    cfg::IAxsCfg* axsCfg = nullptr;
    if (static_cast<int32_t>(getObjectCfg(address, axsCfg)) < 0 || axsCfg == nullptr) {
      callback(dl::DL_INVALID_ADDRESS, nullptr);
      return;
    }
    if (m_state->failAxisWrites.load() || data == nullptr || data->getType() != dl::VariantType::FLATBUFFERS) {
      callback(dl::DL_TYPE_MISMATCH, nullptr);
      return;
    }
    // The generated accessors follow offsets in the buffer without checking them, so the buffer
    // must be verified before GetTestAxsCfg is used on it.
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(data->getData()), data->getSize());
    if (!motion::test::VerifyTestAxsCfgBuffer(verifier)) {
      callback(dl::DL_TYPE_MISMATCH, nullptr);
      return;
    }
    // Runs on the writing thread, after the checks and before the first setter. A test can block
    // in here to hold a write open and look at the state in between.
    if (m_state->onAxisWrite) {
      m_state->onAxisWrite();
    }
    const auto* table = motion::test::GetTestAxsCfg(data->getData());
    // The velocity limit is set on every accepted write; if the field is missing, the schema's
    // default is what arrives.
    axsCfg->setLimVelPos(table->vel_pos());
    // Without a type in the data the axis keeps its present one. Any text other than exactly
    // ROTATIONAL selects linear, so "LINEAR" and "rotational" have the same effect.
    if (table->properties() != nullptr && table->properties()->axs_type() != nullptr) {
      axsCfg->setAxisType(table->properties()->axs_type()->str() == "ROTATIONAL" ? cfg::AXS_TYPE_ROTATIONAL
                                                                                  : cfg::AXS_TYPE_LINEAR);
    }
    // Counted after the setters, so a test that waits for the counter to rise finds the new values
    // in the axis.
    m_state->axisWrites.fetch_add(1);
    callback(dl::DL_OK, data);
  }

 private:
  FixtureState* m_state;
};

// Serves a kinematics in the same way as AxsCfgNode serves an axis: path limits from the kernel's
// object, the list of transformation sets made up from a number in FixtureState.
class KinCfgNode : public pn::NodeBase {
 public:
  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    answerTypedMetadata(*this, m_metaDataInfo, address, callback);
  }
  KinCfgNode(pn::IProviderMgr* mgr, FixtureState* state) : NodeBase(mgr), m_state(state) {
    m_metaDataInfo.bfbsPath = "test_kin_cfg.bfbs";
    m_metaDataInfo.nodeClass = 3;
    m_metaDataInfo.flags = 3;
  }
  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    cfg::IKinCfg* kinCfg = nullptr;
    std::string name;
    pn::ProviderHelper::getKinName(address, name);
    if (static_cast<int32_t>(getObjectCfg(address, kinCfg)) < 0 || kinCfg == nullptr) {
      callback(dl::DL_INVALID_ADDRESS, nullptr);
      return;
    }
    int sets = 0;
    {
      std::lock_guard<std::mutex> lock(m_state->mutex);
      // A name without an entry yields 0 and leads to an empty list, not to an error.
      sets = m_state->jntTrafoSets[name];
    }
    flatbuffers::FlatBufferBuilder fbb;
    std::vector<flatbuffers::Offset<motion::test::TestJntTrafoSet>> list;
    for (int i = 0; i < sets; ++i) {
      // Names the sets by their index: a number of 2 gives set0 and set1. The sets must be
      // complete before the vector that refers to them is created.
      list.push_back(motion::test::CreateTestJntTrafoSetDirect(fbb, ("set" + std::to_string(i)).c_str()));
    }
    const auto all = motion::test::CreateTestJntTrafoAllSets(fbb, fbb.CreateVector(list));
    fbb.Finish(motion::test::CreateTestKinCfg(fbb, 0, kinCfg->getPathLimVel(), kinCfg->getPathLimAcc(), all));
    Variant value;
    value.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
    callback(dl::DL_OK, &value);
  }
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    cfg::IKinCfg* kinCfg = nullptr;
    // Missing data and data of another type are answered like an unknown kinematics, with
    // DL_INVALID_ADDRESS; just a buffer that fails verification gives DL_TYPE_MISMATCH. AxsCfgNode
    // draws this line differently.
    if (static_cast<int32_t>(getObjectCfg(address, kinCfg)) < 0 || kinCfg == nullptr || data == nullptr ||
        data->getType() != dl::VariantType::FLATBUFFERS) {
      callback(dl::DL_INVALID_ADDRESS, nullptr);
      return;
    }
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(data->getData()), data->getSize());
    if (!motion::test::VerifyTestKinCfgBuffer(verifier)) {
      callback(dl::DL_TYPE_MISMATCH, nullptr);
      return;
    }
    // Takes over the path velocity alone. Acceleration and sets in the data have no effect, though
    // the whole data is returned as the answer.
    kinCfg->setPathLimVel(motion::test::GetTestKinCfg(data->getData())->path_vel());
    callback(dl::DL_OK, data);
  }

 private:
  FixtureState* m_state;
};

// Serves the system's own configuration, which consists here of the UI data text. Its address has
// no wildcard, and a failed lookup is answered with DL_INVALID_HANDLE instead of an address error.
class SysCfgNode : public pn::NodeBase {
 public:
  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    answerTypedMetadata(*this, m_metaDataInfo, address, callback);
  }
  explicit SysCfgNode(pn::IProviderMgr* mgr) : NodeBase(mgr) {
    m_metaDataInfo.bfbsPath = "test_sys_cfg.bfbs";
    m_metaDataInfo.nodeClass = 3;
    m_metaDataInfo.flags = 3;
  }
  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    cfg::ISysCfg* sysCfg = nullptr;
    if (static_cast<int32_t>(getObjectCfg(address, sysCfg)) < 0 || sysCfg == nullptr) {
      callback(dl::DL_INVALID_HANDLE, nullptr);
      return;
    }
    flatbuffers::FlatBufferBuilder fbb;
    fbb.Finish(motion::test::CreateTestSysCfgDirect(fbb, sysCfg->getUIData().c_str()));
    Variant value;
    value.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
    callback(dl::DL_OK, &value);
  }
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    cfg::ISysCfg* sysCfg = nullptr;
    if (static_cast<int32_t>(getObjectCfg(address, sysCfg)) < 0 || sysCfg == nullptr || data == nullptr ||
        data->getType() != dl::VariantType::FLATBUFFERS) {
      callback(dl::DL_INVALID_HANDLE, nullptr);
      return;
    }
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(data->getData()), data->getSize());
    if (!motion::test::VerifyTestSysCfgBuffer(verifier)) {
      callback(dl::DL_TYPE_MISMATCH, nullptr);
      return;
    }
    const auto* table = motion::test::GetTestSysCfg(data->getData());
    // An absent text clears the stored one: leaving the field out and sending an empty string have
    // the same result.
    sysCfg->setUIData(table->ui_data() != nullptr ? table->ui_data()->str() : "");
    callback(dl::DL_OK, data);
  }
};

// A node without a write method; its flags of 1 fit that, as they give the metadata a read type
// but no write type.
class ComponentsNode : public pn::NodeBase {
 public:
  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    answerTypedMetadata(*this, m_metaDataInfo, address, callback);
  }
  explicit ComponentsNode(pn::IProviderMgr* mgr) : NodeBase(mgr) {
    m_metaDataInfo.bfbsPath = "test_components.bfbs";
    m_metaDataInfo.flags = 1;
  }
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    flatbuffers::FlatBufferBuilder fbb;
    std::vector<std::string> names = {"mov.kernel"};
    fbb.Finish(motion::test::CreateTestComponentsDirect(fbb, nullptr));
    (void)names;
    Variant value;
    value.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
    callback(dl::DL_OK, &value);
  }
};

// A provider manager whose test nodes take the place of the registries' own
// at the same address: the manager itself lets the first node of an
// address serve, so the registries' nodes wait here until the test nodes
// are known. A later test node for an address replaces an earlier one.
class FixtureProviderMgr : public pn::ProviderMgr {
 public:
  // Has two modes. Outside the test phase a node is only collected, duplicates included; during
  // the phase it goes into the test map. Nothing reaches the base manager before addTestNodes.
  void addNode(const std::string& address, pn::INodeBase* node) override {
    if (!m_testPhase) {
      m_registries.push_back({address, node});
      return;
    }
    auto found = m_test.find(address);
    if (found == m_test.end()) {
      m_test.emplace(address, node);
      m_testOrder.push_back(address);
    } else {
      // The replaced node was never passed to the manager, so it has to be deleted here. Adding
      // the same pointer twice must not delete it. The address keeps its first place in
      // m_testOrder.
      if (found->second != node) delete found->second;
      found->second = node;
    }
  }
  // Merges the two collections. Say the registries gave A, B, A and the test gave A and C: the
  // manager gets the test's A, then B, then C, and both registry nodes at A are deleted.
  void addTestNodes() final {
    // Set just around addFixtureNodes, so that the addNode calls made in there land in the test
    // map.
    m_testPhase = true;
    addFixtureNodes();
    m_testPhase = false;
    std::set<std::string> placed;
    for (const NodeEntry& entry : m_registries) {
      auto test = m_test.find(entry.address);
      if (test == m_test.end()) {
        pn::ProviderMgr::addNode(entry.address, entry.node);
        continue;
      }
      delete entry.node;
      // insert reports true for the first entry of an address only, so a test node is passed on
      // once even if the registries hold that address several times.
      if (placed.insert(entry.address).second) pn::ProviderMgr::addNode(entry.address, test->second);
    }
    // What remains are test nodes at addresses without a registry node. They follow in the order
    // in which their addresses were first added.
    for (const std::string& address : m_testOrder) {
      if (placed.count(address) == 0) pn::ProviderMgr::addNode(address, m_test[address]);
    }
    // The pointers have been handed on or deleted by now; emptying the lists keeps a later call
    // from using them again.
    m_registries.clear();
    m_test.clear();
    m_testOrder.clear();
  }

 protected:
  // Called once per addTestNodes, in the test phase. Implementations add their nodes through
  // addNode.
  virtual void addFixtureNodes() = 0;

 private:
  bool m_testPhase = false;
  std::vector<NodeEntry> m_registries;
  std::map<std::string, pn::INodeBase*> m_test;
  std::vector<std::string> m_testOrder;
};

// The provider manager with the fixture nodes and whatever a test adds.
class TestProviderMgr : public FixtureProviderMgr {
 public:
  explicit TestProviderMgr(FixtureState* state) : m_state(state) {}
  // Fill this before the nodes are added. The functions run after the fixture nodes, so an extra
  // node at a fixture address, such as motion/cfg, replaces that fixture node.
  std::vector<std::function<void(pn::IProviderMgr*)>> extras;

 protected:
  void addFixtureNodes() override {
    addNode("motion/axs/*/cfg", new AxsCfgNode(this, m_state));
    addNode("motion/kin/*/cfg", new KinCfgNode(this, m_state));
    addNode("motion/cfg", new SysCfgNode(this));
    addNode("motion/state/components", new ComponentsNode(this));
    for (const auto& extra : extras) {
      extra(this);
    }
  }

 private:
  FixtureState* m_state;
};

// Mind the order: callers pass the phase before the id, while the table is created with the id
// before the phase.
inline dl::Variant persistenceParam(const std::string& path, const std::string& phase, const std::string& id = "id") {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(dl::CreatePersistenceParamDirect(fbb, path.c_str(), id.c_str(), phase.c_str()));
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

// Holds a result code with its value, for a test that keeps an answer after the callback has
// returned.
struct Answer {
  dl::DlResult result{0};
  dl::Variant value;
};

// Fills the dependency holder as the kernel does.
inline void injectKernel(Kernel& kernel, dl::IDataLayerFactory* factory, const void* cmdTable) {
  // A singleton: whatever is set stays there for later tests until releaseKernel clears it. The
  // pointers lead into the Kernel passed in, which must therefore outlive their use. cmdTable is
  // cast without a check and has to be a MotionCmdIfT or null.
  auto* deps = pn::ExtDepMgr::getInstance();
  deps->setObjectManager(kernel.system.getObjectManager());
  deps->setMotionSystem(&kernel.system);
  deps->setMotionSysIF(kernel.motionSys.getMotionSysIf());
  deps->setMotionCmdIF(static_cast<const MotionCmdIfT*>(cmdTable));
  deps->setDatalayerFactory(factory);
  deps->setObjFactory(kernel.system.getObjFactory());
  deps->setVersionString("test");
}

// Sets every member back to empty, as the kernel does at its de-initialisation.
inline void releaseKernel() {
  // Also empties members that injectKernel doesn't set, namely the data interface, the backup
  // manager and the reset function, because a test or the provider may have set them meanwhile.
  auto* deps = pn::ExtDepMgr::getInstance();
  deps->setMotionCmdIF(nullptr);
  deps->setMotionSysIF(nullptr);
  deps->setMotionDataIF(nullptr);
  deps->setBackupRestoreMgr(nullptr);
  deps->setMotionSystem(nullptr);
  deps->setObjectManager(nullptr);
  deps->setDatalayerFactory(nullptr);
  deps->setObjFactory(nullptr);
  deps->setVersionString(std::string());
  deps->setResetAllObjWithErrorFct(pn::ResetAllObjWithErrorFct());
}

// Copies the test schemas into <bundle>/bfbs.
inline void copySchemas(const std::string& bundle) {
  // An existing folder isn't an error here, and files of the same name are overwritten below, so
  // the copy can be repeated for one bundle. Without that option copy_file would throw on the
  // second run.
  std::filesystem::create_directories(bundle + "/bfbs");
  for (const auto& file : std::filesystem::directory_iterator(testing_support::buildPath(MOV_NODES_TEST_BFBS_DIR))) {
    std::filesystem::copy_file(file.path(), bundle + "/bfbs/" + file.path().filename().string(),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

#ifdef MOV_NODES_MODULE_BFBS_DIR
// Copies the module's own schemas into <bundle>/bfbs as well.
inline void copyModuleSchemas(const std::string& bundle) {
  // Where both folders contain a schema of the same name, the function called last decides which
  // one the bundle holds.
  std::filesystem::create_directories(bundle + "/bfbs");
  for (const auto& file : std::filesystem::directory_iterator(testing_support::buildPath(MOV_NODES_MODULE_BFBS_DIR))) {
    std::filesystem::copy_file(file.path(), bundle + "/bfbs/" + file.path().filename().string(),
                               std::filesystem::copy_options::overwrite_existing);
  }
}
#endif

// Does more than fill in options: it also redirects the persistence folder, with the one folder
// for both arguments. Call it before the data layer starts, even if the options are changed
// afterwards.
inline dl::DatalayerSystemOptions quickOptions(const std::string& folder) {
  dl::DatalayerSystemOptions options;
  options.startPauseMs = 0;
  options.brokerStartDelayMs = 20;
  options.tcpPortFrontend = 0;
  options.tcpPortBackend = 0;
  testing_support::setPersistenceFolder(folder, folder);
  return options;
}

}  // namespace nodes_test
