/*
 * Builds real axes for tests from the kernel's axis class, a command factory that asks the library
 * before a test factory, and a simulated drive registered as the axis profile. Each build runs
 * init, profile registration and prepareForRunning in that order and gives null after a failure.
 * The factory and the drives sit in one process-wide store under a mutex, apart from the axes,
 * which belong to whoever receives them. The remaining functions cast a plain object pointer back
 * to the axis type and give a fixed answer when it is something else.
 */
#include "real_axis_seam.h"

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "motion/core/cmd/axs/axs_cmd_factory.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/obj_axs.h"
#include "motion/core/system/system.h"
#include <gtest/gtest.h>

#include "sim_drive.h"
#include "test_axs_cmd.h"
#include "testing/axis_with_factory.h"

namespace realaxis {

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
    // The command's dynamic type tells which factory made it, so no record of buffered commands is
    // needed.
    if (dynamic_cast<kernel_test::TestAxsCmd*>(cmd) != nullptr) {
      m_stand.deleteCommand(cmd);
    } else {
      lib()->deleteCommand(cmd);
    }
  }
  axs::IAxsCmd* allocateNonBuffCmd(std::uint32_t type, const IObjAxs& axis) override {
    // Held over the library call and the set together, so that no other thread can release a pair
    // between its allocation and its entry in the set.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (axs::IAxsCmd* c = lib()->allocateNonBuffCmd(static_cast<axs::AxsCmdType>(type), axis)) {
      m_fromLibrary.insert({&axis, type});
      return c;
    }
    return m_stand.allocateNonBuffCmd(type, axis);
  }
  void deAllocateNonBuffCmd(std::uint32_t type, const IObjAxs& axis) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Erasing answers and forgets in one step: a pair noted at allocation goes back to the
    // library, every other one to the test factory.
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
  std::vector<std::unique_ptr<sim::SimDrive>> drives;
  std::unique_ptr<Bridge> bridge = std::make_unique<Bridge>();
};
Store& store() {
  static Store s;
  return s;
}

}  // namespace

// At rest and without power whatever the drive says, so that the system's
// state switches never wait for these axes.
template <class Axis>
class AtRest : public Axis {
 public:
  using Axis::Axis;
  bool axisStopped() override { return true; }
};

template <class Axis>
IObj* build(ISystem* system, const char* name, std::function<void()> wake) {
  Store& s = store();
  // Held for the whole build, so builds run one after another. The mutex is not recursive: nothing
  // called from here may build another axis or call releaseAll on this thread.
  std::lock_guard<std::mutex> lock(s.mutex);
  // The extensions' parts and non-buffered commands come with the system's
  // managers, as for the kernel's own axes.
  auto* axis = new testing_support::AxisWithFactory<AtRest<Axis>>(
      s.bridge.get(), name, system->getStateMachine(), system->getExtCfgMgr(), system->getExtDataMgr(),
      system->getGenericCmdFactory(), nullptr, nullptr, nullptr, std::function<void()>{});
  if (isMotionFailure(axis->init(std::move(wake), nullptr, nullptr, nullptr))) {
    ADD_FAILURE() << "axis construction: " << axis->getDiagnosis()->getDescription();
    delete axis;
    return nullptr;
  }
  s.drives.push_back(std::make_unique<sim::SimDrive>());
  s.drives.back()->homed = true;
  axis->getAxisProfileAdapter()->registerAxisProfile(s.drives.back()->table());
  if (isMotionFailure(axis->prepareForRunning())) {
    // The diagnosis belongs to the axis, so its text is read before the delete.
    ADD_FAILURE() << "axis preparation: " << axis->getDiagnosis()->getDescription();
    delete axis;
    return nullptr;
  }
  return axis;
}

IObj* make(ISystem* system, const char* name) { return build<ObjAxs>(system, name, {}); }

namespace {
class HandPreparedAxs : public ObjAxs {
 public:
  using ObjAxs::ObjAxs;
  // Off the hand-stepping thread this reports success without doing work, which lets the kernel's
  // preparation thread pass on to its next object.
  MotionResult prepare() override { return t_byHand ? ObjAxs::prepare() : OBJ_OK; }
  // One flag per thread: raising it in prepareByHand leaves the preparation thread's copy false.
  static inline thread_local bool t_byHand = false;
};
}  // namespace

IObj* makeHandPrepared(ISystem* system, const char* name) { return build<HandPreparedAxs>(system, name, {}); }

MotionResult prepareByHand(IObj* axis) {
  auto* a = dynamic_cast<ObjAxs*>(axis);
  if (a == nullptr) return OBJ_OK;
  HandPreparedAxs::t_byHand = true;
  const MotionResult r = a->prepare();
  HandPreparedAxs::t_byHand = false;
  return r;
}

// The system's trigger wakes the preparation, which the reset waits for.
IObj* makeWithViews(ISystem* system, const char* name) {
  const std::function<void()> gc = [system] {
    if (IHighPrioPrepare* prio = system != nullptr ? system->getHighPrioPreparation() : nullptr) prio->triggerGC();
  };
  return build<ObjAxs>(system, name, gc);
}

std::uint32_t cmdState(IObj* axis, std::uint64_t id) {
  auto* a = dynamic_cast<ObjAxs*>(axis);
  return a != nullptr ? static_cast<std::uint32_t>(a->getCmdState(id)) : 0xFFFFFFFFu;
}

std::uint64_t prepBufferCount(IObj* axis) {
  auto* a = dynamic_cast<ObjAxs*>(axis);
  return a != nullptr ? a->getNumberOfPrepBufferCmds() : 0;
}

void releaseAll() {
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Only the drives go. The factory stays, because later builds take it from the same store and
  // nothing creates it again.
  s.drives.clear();
}

}  // namespace realaxis

namespace realaxis {
std::uint64_t prepTick(IObj* axis) {
  auto* a = dynamic_cast<ObjAxs*>(axis);
  return a != nullptr ? a->getPrepTick() : 0;
}
}  // namespace realaxis
