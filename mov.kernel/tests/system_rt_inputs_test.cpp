// The real-time input arrays of the system and of its objects on a real
// data layer: the system makes "motion/cmd-input/double" and "/int64" when
// it runs, every new axis and kinematics gets its own pair below its address,
// the boot sizes them and a memory user's values reach the object; a rename
// moves them, a stop takes every memory away.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/memory_itf.h"
#include "memory_map_generated.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/rt/rt_cs_data.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/data/rt_inputs.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/system/execute.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "system_fixture.h"
#include "trace_recorder.h"

// This program shortens the pause between the memory users' search steps.
namespace comm::datalayer {
struct FactoryTestAccess {
  static void setMemoryUserStep(Factory& factory, uint32_t ms) {
    // Relaxed order is enough, as the number stands alone and announces no other data.
    factory.m_memoryUserStepMs.store(ms, std::memory_order_relaxed);
  }
};
}  // namespace comm::datalayer

namespace {

using namespace motion::core;
using namespace std::chrono_literals;
using systest::Kernel;
namespace dl = comm::datalayer;

using RequestFn = MotionResult (*)(void*, const char*);

// Polls every 2 ms and looks once more after the limit, so a condition that came true during the
// last pause still counts and a limit of zero still checks once. The condition can run many times
// and may do work of its own, as the cyclic status test uses it to run cycles.
template <typename F>
bool eventually(F condition, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return condition();
}

// Accepts each registration without keeping it, so the kernel finds a provider manager although no
// provider runs behind it. Unregistering therefore has nothing to undo.
class AcceptingProviders : public provider_new::IProviderMgr {
 public:
  void init(const std::string&) override {}
  bool run() override { return true; }
  bool stop() override { return true; }
  bool registerCmd(const std::string&, const cmd::CmdTypeID&) override { return true; }
  void unregisterCmd(const cmd::CmdTypeID&) override {}
  bool registerCmdOption(const std::string&, const cmd::CmdTypeID&) override { return true; }
  void unregisterCmdOption(const cmd::CmdTypeID&) override {}
};

// The kernel component with a data layer.
class DataLayerEnv : public systest::TestEnv {
 public:
  // The factory is borrowed from the data layer system, which must outlive this component.
  DataLayerEnv(MotionSys* sys, dl::IDataLayerFactory* factory) : TestEnv(sys), m_factory(factory) {}
  // TestEnv's getDataLayer() calls this function, so this one override serves both.
  dl::IDataLayerFactory* getDatalayerFactory() override { return m_factory; }
  provider_new::IProviderMgr* getProviderMgr() override { return &providers; }
  AcceptingProviders providers;

 private:
  dl::IDataLayerFactory* m_factory;
};

// What a memory user sees of an array: its element count from the map, or
// -1 while the memory is not there.
long long userElements(dl::IDataLayerFactory* factory, const std::string& address) {
  std::shared_ptr<dl::IMemoryUser> user;
  // A memory that can't be opened gives the same -1 as one that opens but shows no map.
  if (factory->openMemory(user, address) != dl::DlResult(dl::DL_OK) || !user) return -1;
  long long elements = -1;
  dl::Variant map;
  // The limit is short because a missing memory is often the expected answer and then costs the
  // whole wait. An array that appears later than 300 ms counts as missing.
  if (eventually([&] { return user->getMemoryMap(map) == dl::DlResult(dl::DL_OK); }, 300ms)) {
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(map.getData()), map.getSize());
    // The map arrives as raw bytes; it is checked before any field is followed.
    if (verifier.VerifyBuffer<dl::MemoryMap>(nullptr)) {
      const auto* root = flatbuffers::GetRoot<dl::MemoryMap>(map.getData());
      // An input array is described as a single variable; any other layout leaves the result at
      // -1.
      if (root->variables() != nullptr && root->variables()->size() == 1) {
        // Both kinds have elements of 8 bytes, so the size in bits is divided by 64: 1280 bits are
        // 20 elements.
        elements = root->variables()->Get(0)->bitsize() / 64;
      }
    }
  }
  // Reached on each path once the memory is open, whether or not a map came.
  factory->closeMemory(user);
  return elements;
}

// Writes one element as a user of the memory (the owner reads it).
bool userWrite(dl::IDataLayerFactory* factory, const std::string& address, std::size_t index, const void* value) {
  std::shared_ptr<dl::IMemoryUser> user;
  if (factory->openMemory(user, address) != dl::DlResult(dl::DL_OK) || !user) return false;
  dl::Variant map;
  bool written = false;
  if (eventually([&] { return user->getMemoryMap(map) == dl::DlResult(dl::DL_OK); })) {
    // The root points into the bytes of map, so map must stay unchanged while the revision is read
    // from it below.
    const auto* root = flatbuffers::GetRoot<dl::MemoryMap>(map.getData());
    // Access can be refused for a while, so the whole begin, copy and end is repeated until one
    // round succeeds.
    written = eventually([&] {
      std::uint8_t* data = nullptr;
      const bool begun = user->beginAccess(data, root->revision()) == dl::DlResult(dl::DL_OK) && data != nullptr;
      // Index 3 covers bytes 24 to 31. The index is not checked here; the caller must keep it
      // below the element count.
      if (begun) std::memcpy(data + 8 * index, value, 8);
      user->endAccess();
      return begun;
    });
  }
  factory->closeMemory(user);
  return written;
}

class SystemRTInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process number and clock value make the directory unique, so test processes running side by
    // side don't share files.
    base = std::filesystem::path(::testing::TempDir()) /
           ("movrt_inputs_" + std::to_string(::getpid()) + "_" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(base);
    dl::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.brokerStartDelayMs = 0;
    options.providerOptions.ackWaitMs = 2000;
    dataLayer = std::make_unique<dl::DatalayerSystem>(base.string(), options);
    dataLayer->start(true);
    factory = dataLayer->factory();
    // A fatal failure here skips the test body but not TearDown(), which therefore has to cope
    // with a kernel, env or data layer that was not made.
    ASSERT_NE(factory, nullptr);
    // Applies only to the concrete factory; another implementation keeps its own step.
    if (auto* concrete = dynamic_cast<dl::Factory*>(factory)) dl::FactoryTestAccess::setMemoryUserStep(*concrete, 5);
    // No object creator is set, so the system builds its own axes and kinematics. The fixture's
    // TestAxis and TestKin would not do here, since their getData() returns null.
    kernel = std::make_unique<Kernel>();
    env = std::make_unique<DataLayerEnv>(&kernel->motionSys, factory);
    // Takes the place of the component that Kernel's constructor set. It must come before
    // initAndInstall(), so that the system is initialised with a component that has a data layer.
    kernel->system.setMovKernelCmp(env.get());
    ASSERT_TRUE(kernel->initAndInstall());
    // These managers are process-wide and only point into this kernel; TearDown() clears them
    // again.
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(kernel->system.getObjFactory());
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    motion::commands::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    DebugTrace::setTraceEnablingState(::common::log::trace::EnablingState(true, true, true));
    // Trace output now goes to a member of this fixture, so the pointer has to be replaced before
    // the fixture is gone.
    DebugTrace::setGTrace(&trace);
  }
  void TearDown() override {
    // The kernel goes first: its destructor stops the system, which still needs env and the data
    // layer behind it.
    kernel.reset();
    env.reset();
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
    // Comes after the kernel is gone, so that what the stop traces still lands in the recorder.
    DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
    if (dataLayer) dataLayer->stop(false);
    dataLayer.reset();
    // Waits until the data layer is stopped and destroyed, because it works in this directory.
    std::filesystem::remove_all(base);
  }
  bool bootToRunning() {
    // The 2 includes the boot made by kernel->boot(), which a test must have called before. When a
    // test boots to "Running" again, that total has already been reached and the wait for the
    // state name does the work.
    return kernel->word<RequestFn>(24)(kernel->handle(), "Booting") == SYS_OK && kernel->waitBoots(2) &&
           kernel->waitState("Running");
  }
  bool toConfiguration() {
    // Waits for the state alone, as no boot count is involved. The tests return to this state
    // before they rename or delete an object.
    return kernel->word<RequestFn>(24)(kernel->handle(), "Configuration") == SYS_OK &&
           kernel->waitState("Configuration");
  }
  data::IAxsData* axisData(const char* name) {
    IObj* o = kernel->motionSys.getMotionObject(name);
    // Null can mean no such object, an object that is not an axis, or an axis without data.
    return o != nullptr && o->toIObjAxs() != nullptr ? o->toIObjAxs()->getData() : nullptr;
  }
  std::string errors() const {
    // Joins the recorded lines, one per row. Tests add the text to failed assertions and also
    // search it for messages that must not appear.
    std::string text;
    for (const auto& line : trace.lines()) text += line.text + "\n";
    return text;
  }

  std::filesystem::path base;
  std::unique_ptr<dl::DatalayerSystem> dataLayer;
  dl::IDataLayerFactory* factory = nullptr;
  std::unique_ptr<Kernel> kernel;
  // Members are destroyed in reverse order, which would take env away before kernel. TearDown()
  // therefore resets both by hand in the right order.
  std::unique_ptr<DataLayerEnv> env;
  movtest::TraceRecorder trace;
};

// An extension reaches the system's arrays through the system table's
// handle, taken before the run.
TEST_F(SystemRTInputs, TheSystemTablesHandleTakenBeforeTheRunReachesTheSystemsArraysOnceTheyExist) {
  // The word is a plain void pointer, so the cast holds only because the table stores an
  // IMotionSys pointer there.
  auto* handle = static_cast<IMotionSys*>(kernel->motionSys.getMotionSysIf()->words[0]);
  ASSERT_NE(handle, nullptr);
  ISystem* system = handle->getSystem();
  ASSERT_EQ(system, static_cast<ISystem*>(&kernel->system));
  EXPECT_EQ(system->getRTInputsDouble(), nullptr);
  EXPECT_EQ(system->getRTInputsInt64(), nullptr);
  ASSERT_TRUE(kernel->boot());
  ASSERT_NE(kernel->system.getRTInputsDouble(), nullptr);
  // Each access goes from the handle to the system again, so nothing fetched before the run is
  // reused.
  EXPECT_EQ(handle->getSystem()->getRTInputsDouble(), kernel->system.getRTInputsDouble());
  EXPECT_EQ(handle->getSystem()->getRTInputsInt64(), kernel->system.getRTInputsInt64());
}

TEST_F(SystemRTInputs, TheSystemAndEachObjectGetTheirArraysAndTheBootSizesThem) {
  EXPECT_EQ(kernel->system.getRTInputsMgr(), nullptr) << "made when the system runs";
  ASSERT_TRUE(kernel->boot());
  ASSERT_NE(kernel->system.getRTInputsMgr(), nullptr);
  ASSERT_NE(kernel->system.getRTInputsDouble(), nullptr);
  ASSERT_NE(kernel->system.getRTInputsInt64(), nullptr);
  ASSERT_EQ(kernel->motionSys.createAxis("X"), SYS_OK);
  ASSERT_EQ(kernel->motionSys.createKinematic("K", {"J1"}), SYS_OK);
  IObj* x = kernel->motionSys.getMotionObject("X");
  // The size is set after the axis exists and takes effect with the next boot; until then its
  // arrays stay at size 0.
  x->toIObjAxs()->getAxsCfg()->getFlatItems().setItem(cfg::AxsCfgFlatItemsEnum::RT_INPUTS_INT64_SIZE,
                                                      std::uint32_t{4});
  IObjKin* k = kernel->motionSys.getMotionObject("K")->toIObjKin();
  // Only the double array of K is given a size, so its int64 array stays at the default 0 and
  // covers the empty case.
  k->getKinCfg()->getFlatItems().setItem(cfg::KinCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE, std::uint32_t{3});
  ASSERT_NE(axisData("X")->getRTInputsDouble(), nullptr) << "created with the object";
  EXPECT_EQ(axisData("X")->getRTInputsDouble()->getArraySize(), 0u) << "empty until the boot";
  ASSERT_TRUE(bootToRunning()) << errors();

  // Sizes: configured or the defaults (system 10/0, axis 20/0, kinematics 0/0);
  // an empty array has no memory.
  struct Case {
    std::string address;
    const data::IRTInputs* inputs;
    long long elements;
  };
  const std::vector<Case> cases = {
      {"motion/cmd-input/double", kernel->system.getRTInputsDouble(), 10},
      {"motion/cmd-input/int64", kernel->system.getRTInputsInt64(), 0},
      {"motion/axs/X/cmd-input/double", axisData("X")->getRTInputsDouble(), 20},
      {"motion/axs/X/cmd-input/int64", axisData("X")->getRTInputsInt64(), 4},
      {"motion/kin/K/cmd-input/double", k->getData()->getRTInputsDouble(), 3},
      {"motion/kin/K/cmd-input/int64", k->getData()->getRTInputsInt64(), 0},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.inputs, nullptr) << c.address;
    EXPECT_EQ(static_cast<long long>(c.inputs->getArraySize()), c.elements) << c.address;
    // Checks the same array from the other side: the line before asks the owner, this one a user.
    // For size 0 the user must find no memory, hence -1 instead of 0.
    EXPECT_EQ(userElements(factory, c.address), c.elements == 0 ? -1 : c.elements) << c.address;
  }
  // Two of the six arrays are empty, and leaving out their memory must not be traced as a failure.
  for (const char* refusal : {"Can't allocate datalayer real-time memory", "No real-time memory instanciated",
                              "Can't init real-time input manager", "Can't create real-time input"}) {
    EXPECT_EQ(errors().find(refusal), std::string::npos) << refusal;
  }

  // A user's values reach the owner, each kind in its own array.
  const double offset = 2.5;
  const std::int64_t count = -7;
  // The indexes lie inside the arrays: 3 of 20, 1 of 4, and 9 as the last of 10.
  ASSERT_TRUE(userWrite(factory, "motion/axs/X/cmd-input/double", 3, &offset));
  ASSERT_TRUE(userWrite(factory, "motion/axs/X/cmd-input/int64", 1, &count));
  ASSERT_TRUE(userWrite(factory, "motion/cmd-input/double", 9, &offset));
  double d = 0.0;
  std::int64_t i = 0;
  // The value reaches the owner some time after the user's write, so the read is repeated until
  // both the result code and the value fit.
  EXPECT_TRUE(eventually([&] { return axisData("X")->getRTInputsDouble()->get(3, d) == 0x190000u && d == 2.5; }));
  EXPECT_TRUE(eventually([&] { return axisData("X")->getRTInputsInt64()->get(1, i) == 0x190000u && i == -7; }));
  EXPECT_TRUE(eventually([&] { return kernel->system.getRTInputsDouble()->get(9, d) == 0x190000u && d == 2.5; }));
  // With 10 elements the valid indexes are 0 to 9, so 10 is the first one refused.
  EXPECT_EQ(kernel->system.getRTInputsDouble()->get(10, d), data::RT_INPUTS_INDEX_OUT_OF_RANGE);
  // The type of the second argument selects the kind: an int64 target is refused by the double
  // array even at a valid index.
  EXPECT_EQ(axisData("X")->getRTInputsDouble()->get(0, i), data::RT_INPUTS_WRONG_KIND);
}

TEST_F(SystemRTInputs, ARenamedAxisTakesItsArraysToTheNewAddressAtTheNextBoot) {
  ASSERT_TRUE(kernel->boot());
  ASSERT_EQ(kernel->motionSys.createAxis("X"), SYS_OK);
  ASSERT_TRUE(bootToRunning()) << errors();
  // Makes sure the memory was there under the old name; without this the -1 after the rename would
  // prove nothing.
  ASSERT_EQ(userElements(factory, "motion/axs/X/cmd-input/double"), 20);
  ASSERT_TRUE(toConfiguration());
  ASSERT_EQ(kernel->system.getObjectManager()->renameObject("X", "Y"), obj_manager::OBJMGR_OK);
  // Asked before the next boot, so it is the rename itself that must take the old memory away.
  EXPECT_EQ(userElements(factory, "motion/axs/X/cmd-input/double"), -1) << "nothing stays under the old name";
  ASSERT_TRUE(bootToRunning()) << errors();
  EXPECT_EQ(userElements(factory, "motion/axs/Y/cmd-input/double"), 20);
  // Repeated after the boot, which must not bring the old address back.
  EXPECT_EQ(userElements(factory, "motion/axs/X/cmd-input/double"), -1);
}

TEST_F(SystemRTInputs, RemovingAnObjectOrStoppingTheSystemTakesTheMemoriesAway) {
  ASSERT_TRUE(kernel->boot());
  ASSERT_EQ(kernel->motionSys.createAxis("X"), SYS_OK);
  ASSERT_EQ(kernel->motionSys.createAxis("Z"), SYS_OK);
  ASSERT_TRUE(bootToRunning()) << errors();
  // Shows that Z had its memory, so that the -1 after the deletion is a real change.
  ASSERT_EQ(userElements(factory, "motion/axs/Z/cmd-input/double"), 20);
  ASSERT_TRUE(toConfiguration());
  ASSERT_EQ(kernel->motionSys.deleteAxis("Z"), SYS_OK);
  EXPECT_EQ(userElements(factory, "motion/axs/Z/cmd-input/double"), -1);

  // Stops the system while the kernel object lives on. Its destructor calls stop() again in
  // TearDown(), so a second stop has to be harmless.
  kernel->system.stop();
  for (const char* address : {"motion/cmd-input/double", "motion/axs/X/cmd-input/double"}) {
    EXPECT_EQ(userElements(factory, address), -1) << address;
  }
  // The array objects are still there after the stop; their memory is gone and their size is back
  // to 0.
  EXPECT_EQ(kernel->system.getRTInputsDouble()->getArraySize(), 0u);
  EXPECT_EQ(axisData("X")->getRTInputsDouble()->getArraySize(), 0u);
}

// The booted kernel's cyclic status data: every axis has its record in
// "motion/realtime/cyclicStatusData", and an axis that provides it fills it
// in the cycle.
TEST_F(SystemRTInputs, TheCyclicStatusDataOfTheBootedAxesReachAMemoryUser) {
  ASSERT_TRUE(kernel->boot());
  ASSERT_EQ(kernel->motionSys.createAxis("X"), SYS_OK);
  ASSERT_EQ(kernel->motionSys.createAxis("Y"), SYS_OK);
  IObj* x = kernel->motionSys.getMotionObject("X");
  // Set before the boot and for X alone. Y keeps its default and serves as the comparison.
  ASSERT_TRUE(x->toIObjAxs()->getAxsCfg()->setRTStateProviderEnabledRemanent(true));
  ASSERT_TRUE(bootToRunning()) << errors();
  ASSERT_NE(kernel->system.getRTCSData(), nullptr);
  IExecute* exec = kernel->system.getExecute();
  ASSERT_NE(exec, nullptr);

  // Cycles run until the user has the map: the axes execute, the records
  // are copied.
  std::shared_ptr<dl::IMemoryUser> user;
  ASSERT_EQ(factory->openMemory(user, "motion/realtime/cyclicStatusData"), dl::DlResult(dl::DL_OK));
  dl::Variant map;
  ASSERT_TRUE(eventually([&] {
    // The condition itself runs one cycle per poll, states first and then values, until the user
    // gets the map.
    exec->determineState();
    exec->valueGeneration();
    return user->getMemoryMap(map) == dl::DlResult(dl::DL_OK);
  }));
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(map.getData()), map.getSize());
  ASSERT_TRUE(verifier.VerifyBuffer<dl::MemoryMap>(nullptr));
  const auto* root = flatbuffers::GetRoot<dl::MemoryMap>(map.getData());
  ASSERT_NE(root->variables(), nullptr);
  // Two axes with 21 fields each make 42 variables, so Y has its record although it provides no
  // data.
  ASSERT_EQ(root->variables()->size(), 42u) << "21 fields per axis";
  // LookupByKey is a binary search, so it depends on the variables being sorted by key; it gives
  // null for a name that is not found.
  const auto* xValid = root->variables()->LookupByKey("X/DataValid");
  const auto* yValid = root->variables()->LookupByKey("Y/DataValid");
  ASSERT_TRUE(xValid != nullptr && yValid != nullptr);
  auto validOf = [&](const dl::Variable* v, std::uint8_t& out) {
    std::uint8_t* data = nullptr;
    const bool begun = user->beginAccess(data, root->revision()) == dl::DlResult(dl::DL_OK) && data != nullptr;
    // Offsets in the map are in bits: a bit offset of 168 is byte 21. The byte is copied out
    // before endAccess(), after which the data pointer must not be used.
    if (begun) out = data[v->bitoffset() / 8];
    user->endAccess();
    return begun;
  };
  std::uint8_t valid = 0;
  // Repeated because the user can still see the record from before X filled it.
  EXPECT_TRUE(eventually([&] { return validOf(xValid, valid) && valid == 1; })) << "X provides its record";
  // Read after X has shown 1, so a 0 for Y is not just a read that came too early.
  ASSERT_TRUE(validOf(yValid, valid));
  EXPECT_EQ(valid, 0) << "Y does not";
  // Gives the memory back before TearDown() stops the data layer.
  factory->closeMemory(user);
}

}  // namespace
