#include "drive_axis_seam.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "motion/core/cmd/axs/axs_cmd_factory.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cfg/axs_cfg.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/obj_axs.h"
#include "motion/core/state/i_state_machine.h"
#include "motion/drivecmd/frame.h"
#include "sim_drive.h"
#include "test_axs_cmd.h"
#include "testing/axis_with_factory.h"

namespace drvtest {

using namespace motion::core;
using namespace motion::core::cmd;

namespace {

// The library's commands where it has them, the test factory's otherwise.
class Bridge : public axs::IAxsCmdFactory {
 public:
  axs::IAxsCmd* createCommand(std::uint32_t type, const IObjAxs* axis, bool buffered) override {
    axs::IAxsCmd* c = lib()->createCommand(static_cast<axs::AxsCmdType>(type), axis, buffered);
    return c != nullptr ? c : m_stand.createCommand(type, axis, buffered);
  }
  void deleteCommand(axs::IAxsCmd* cmd) override {
    if (dynamic_cast<kernel_test::TestAxsCmd*>(cmd) != nullptr) {
      m_stand.deleteCommand(cmd);
    } else {
      lib()->deleteCommand(cmd);
    }
  }
  axs::IAxsCmd* allocateNonBuffCmd(std::uint32_t type, const IObjAxs& axis) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (axs::IAxsCmd* c = lib()->allocateNonBuffCmd(static_cast<axs::AxsCmdType>(type), axis)) {
      m_fromLibrary.insert({&axis, type});
      return c;
    }
    return m_stand.allocateNonBuffCmd(type, axis);
  }
  void deAllocateNonBuffCmd(std::uint32_t type, const IObjAxs& axis) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fromLibrary.erase({&axis, type}) != 0) {
      lib()->deAllocateNonBuffCmd(static_cast<axs::AxsCmdType>(type), axis);
    } else {
      m_stand.deAllocateNonBuffCmd(type, axis);
    }
  }

 private:
  static axs::AxsCmdFactory* lib() { return CmdFactories::getInstance().getAxsCmdFactory(); }
  std::mutex m_mutex;
  kernel_test::TestAxsFactory m_stand;
  std::set<std::pair<const IObjAxs*, std::uint32_t>> m_fromLibrary;
};

struct Store {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<sim::SimDrive>> drives;
  std::map<std::string, std::shared_ptr<const comm::axisprofile::IAxisProfileC>> profiles;
  // The tables the axes were connected to, by profile (axis) name.
  std::map<std::string, std::shared_ptr<const comm::axisprofile::IAxisProfileC>> connected;
  std::unique_ptr<Bridge> bridge = std::make_unique<Bridge>();
};
Store& store() {
  static Store s;
  return s;
}

// The tests step each axis' preparation themselves: the kernel's
// preparation thread passes these axes by. The boot finds them consistent
// (their capabilities evaluated as the axis' own check does), free of
// device errors and reset at once; the tests bring the drives up.
class HandPreparedAxs : public ObjAxs {
 public:
  using ObjAxs::ObjAxs;
  MotionResult prepare() override { return t_byHand ? ObjAxs::prepare() : OBJ_OK; }
  bool checkConsistency() override {
    (void)ObjAxs::checkConsistency();
    return false;
  }
  // At rest and without power for the system's state switches.
  bool axisStopped() override { return true; }
  MotionResult reset() override { return OBJ_OK; }
  static inline thread_local bool t_byHand = false;
};

// The same for an encoder axis (names starting with "Enc").
class HandPreparedEnc : public ObjAxsEncoder {
 public:
  using ObjAxsEncoder::ObjAxsEncoder;
  MotionResult prepare() override { return HandPreparedAxs::t_byHand ? ObjAxsEncoder::prepare() : OBJ_OK; }
  bool checkConsistency() override {
    (void)ObjAxsEncoder::checkConsistency();
    return false;
  }
  bool axisStopped() override { return true; }
};

// The boot finds the drives free of device errors: the tests bring them up
// themselves, and the stand-in drives answer only while the tests cycle
// them. A profile table is handed to the axis as a copy whose command
// table answers the clearing at once while the system boots.
struct BootClearedTable {
  comm::axisprofile::IAxisProfileC table{};
  comm::axisprofile::IAxisProfileCommandC command{};
  std::shared_ptr<const comm::axisprofile::IAxisProfileC> inner;
  const state::IStateMachine* global = nullptr;
};
std::mutex g_clearedMutex;
std::map<const void*, std::shared_ptr<BootClearedTable>> g_cleared;  // by the inner handles

std::shared_ptr<BootClearedTable> clearedOf(const void* handle) {
  std::lock_guard<std::mutex> lock(g_clearedMutex);
  auto it = g_cleared.find(handle);
  return it != g_cleared.end() ? it->second : nullptr;
}

std::shared_ptr<const comm::axisprofile::IAxisProfileC> bootCleared(
    std::shared_ptr<const comm::axisprofile::IAxisProfileC> inner, const state::IStateMachine* global) {
  const comm::axisprofile::IAxisProfileCommandC* command =
      inner->getCommandInterfaceC != nullptr ? inner->getCommandInterfaceC(inner->handle) : nullptr;
  if (command == nullptr) return inner;
  auto w = std::make_shared<BootClearedTable>();
  w->table = *inner;
  w->command = *command;
  w->inner = inner;
  w->global = global;
  w->table.getCommandInterfaceC = [](void* handle) -> const comm::axisprofile::IAxisProfileCommandC* {
    const std::shared_ptr<BootClearedTable> c = clearedOf(handle);
    return c != nullptr ? &c->command : nullptr;
  };
  w->command.clearDeviceError = [](void* handle) -> comm::axisprofile::AxisProfileResultC {
    const std::shared_ptr<BootClearedTable> c = clearedOf(handle);
    if (c == nullptr) return -1;
    if (c->global != nullptr && c->global->getState() == state::STATE_BOOTING) return 0;
    const comm::axisprofile::IAxisProfileCommandC* original = c->inner->getCommandInterfaceC(c->inner->handle);
    return original->clearDeviceError(original->handle);
  };
  {
    std::lock_guard<std::mutex> lock(g_clearedMutex);
    g_cleared[inner->handle] = w;
    g_cleared[command->handle] = w;
  }
  return std::shared_ptr<const comm::axisprofile::IAxisProfileC>(w, &w->table);
}

}  // namespace

IObj* makeAxis(ISystem* system, const char* name) {
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  // With the system's managers: the extensions' parts and non-buffered
  // commands come with the axis, as for the kernel's own axes.
  ObjAxs* axis = nullptr;
  if (std::string(name).rfind("Enc", 0) == 0) {
    axis = new testing_support::AxisWithFactory<HandPreparedEnc>(
        s.bridge.get(), name, system->getStateMachine(), system->getExtCfgMgr(), system->getExtDataMgr(),
        system->getGenericCmdFactory(), nullptr, nullptr, nullptr, std::function<void()>{});
  } else {
    axis = new testing_support::AxisWithFactory<HandPreparedAxs>(
        s.bridge.get(), name, system->getStateMachine(), system->getExtCfgMgr(), system->getExtDataMgr(),
        system->getGenericCmdFactory(), nullptr, nullptr, nullptr, std::function<void()>{});
  }
  if (isMotionFailure(axis->init({}, nullptr, nullptr, nullptr))) {
    ADD_FAILURE() << "axis construction: " << axis->getDiagnosis()->getDescription();
    delete axis;
    return nullptr;
  }
  // The configuration parts extensions registered for axes, where the
  // system had none to give.
  if (IMotionExt* ext = motion::drivecmd::Frame::getInstance().getMotionExtIF();
      ext != nullptr && ext->getExtCfgMgr() != nullptr && axis->getAxsCfg()->getExtCfg() == nullptr) {
    std::unique_ptr<cfg::IExtCfg> parts = ext->getExtCfgMgr()->createExtCfg(axis);
    if (auto* c = dynamic_cast<cfg::AxsCfg*>(axis->getAxsCfg())) c->setExtCfg(parts);
  }
  std::shared_ptr<const comm::axisprofile::IAxisProfileC> table;
  if (auto profile = s.profiles.find(name); profile != s.profiles.end()) {
    table = bootCleared(profile->second, system->getStateMachine());
  } else if (std::string(name).rfind("Sim", 0) != 0) {
    auto drive = std::make_unique<sim::SimDrive>();
    drive->homed = true;
    table = drive->table();
    s.drives[name] = std::move(drive);
  }
  if (table != nullptr) {
    // The boot connects the axis to its profile again.
    (void)axis->getAxsCfg()->setAxisProfileName(name);
    axis->getAxisProfileAdapter()->registerAxisProfile(table);
    s.connected[name] = std::move(table);
  }
  if (isMotionFailure(axis->prepareForRunning())) {
    ADD_FAILURE() << "axis preparation: " << axis->getDiagnosis()->getDescription();
    delete axis;
    return nullptr;
  }
  return axis;
}

sim::SimDrive* driveOf(const char* name) {
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.drives.find(name);
  return it != s.drives.end() ? it->second.get() : nullptr;
}

bool driveTable(const std::string& profile, std::shared_ptr<const comm::axisprofile::IAxisProfileC>& out) {
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  const auto it = s.connected.find(profile);
  if (it == s.connected.end()) return false;
  out = it->second;
  return true;
}

void releaseAll() {
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.connected.clear();
  s.drives.clear();
  s.profiles.clear();
  std::lock_guard<std::mutex> cleared(g_clearedMutex);
  g_cleared.clear();
}

void useProfileTable(const char* name, std::shared_ptr<const comm::axisprofile::IAxisProfileC> table) {
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (table) {
    s.profiles[name] = std::move(table);
  } else {
    s.profiles.erase(name);
  }
}

bool homed(IObj* axis) { return axis->toIObjAxs()->getData()->isHomed(); }
double ipoPos(IObj* axis) { return axis->toIObjAxs()->getData()->getIpoPos(); }
void prepare(IObj* axis) {
  if (auto* a = dynamic_cast<ObjAxs*>(axis)) {
    HandPreparedAxs::t_byHand = true;
    for (int i = 0; i < 10 && a->prepare() == OBJ_STS_MORE_PENDING; ++i) {
    }
    HandPreparedAxs::t_byHand = false;
  }
}

std::uint32_t cmdState(IObj* axis, std::uint64_t id) {
  auto* a = dynamic_cast<ObjAxs*>(axis);
  return a != nullptr ? static_cast<std::uint32_t>(a->getCmdState(id)) : 0xFFFFFFFFu;
}

}  // namespace drvtest

namespace drvtest {
double cycleTime(motion::core::IObj* axis) {
  auto* a = dynamic_cast<motion::core::ObjAxs*>(axis);
  return a != nullptr ? a->getCycleTime() : 0.0;
}
}  // namespace drvtest
