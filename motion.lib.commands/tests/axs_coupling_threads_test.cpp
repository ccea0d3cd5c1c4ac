// Coupling requests checked in a caller's thread while the cycle takes the
// found master over at the start of the command: the cycle only ever takes
// a master that a request named and that was found, and every request
// answers for the name it gave.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "axis_fixture.h"
#include "frame_double.h"
#include "kin_fixture.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cmd/axs/axs_cmd_coupling.h"
#include "axs_cmd_test_access.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::axs;

namespace {

// An axis at standstill that can be coupled; the couplings tried are counted.
class CouplingAxis : public cmdtest::DriveAxis {
 public:
  CouplingAxis() { m_cfg.setGantryMember(true); }
  statemachine::axs::IStateAxs* getStm() override { return &stm; }
  MotionResult addToGantryMaster(IObjAxs*, const std::string&, const IContainer*, bool add) override {
    if (add) couplings.fetch_add(1, std::memory_order_relaxed);
    return 0x140000;
  }
  std::atomic<int> couplings{0};
};

AxsCmdAddToGantryDatum request(const char* name) {
  MotionObjNameT n;
  std::snprintf(n.name, sizeof n.name, "%s", name);
  return AxsCmdAddToGantryDatum(n);
}

TEST(CouplingThreads, MasterFoundInTheCallersThreadIsTakenOverWhole) {
  cmdtest::AxisJobEnv env;
  CouplingAxis slave, master0, master2;
  cmdtest::ObjectManagerDouble objects;
  objects.objects["ax0"] = &master0;
  objects.objects["ax2"] = &master2;
  motion::commands::ExtDepMgr::getInstance().setObjectManager(&objects);
  dia::CmdSourceInfo src{dia::CmdSourceType::DATALAYER, 1, "dl"};
  {
    AxsCmdAddToGantry cmd(false, &objects);
    ASSERT_EQ(slave.registerInterfaceOutputs(&cmd), STS_OK);
    ASSERT_EQ(cmd.init(src), STS_OK);
    // Checked alone first: each name answers as it will under load.
    const char* names[] = {"ax0", "ax2", "nope"};
    const CmdResult expected[] = {STS_OK, STS_OK, ERR_PARAM_ERR_ID};
    for (int k = 0; k < 3; ++k) {
      const auto datum = request(names[k]);
      ASSERT_EQ(cmd.setCmdValues(&datum, src, &slave, false), STS_OK);
      ASSERT_EQ(cmd.isAllowed(), expected[k]) << names[k] << ": " << slave.m_dia.getDescription();
    }

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> requests{0};
    std::thread caller([&] {
      for (int i = 0; !stop.load(); ++i) {
        const int k = i % 3;
        const auto datum = request(names[k]);
        if (cmd.setCmdValues(&datum, src, &slave, false) != STS_OK) ++wrong;
        if (cmd.isAllowed() != expected[k]) ++wrong;  // the only caller: it sees its own name
        ++requests;
      }
    });
    // The cycle's side: each activation a new frame and the take-over at the start.
    std::vector<std::unique_ptr<cmdtest::FrameDouble>> frames;
    int takenOver = 0;
    bool onlyFoundMasters = true;
    // A starved caller thread may not have run yet: the activations must overlap its requests.
    while (requests.load() < 1) std::this_thread::yield();
    for (int activation = 0; activation < 400 || requests.load() < 100; ++activation) {
      frames.push_back(std::make_unique<cmdtest::FrameDouble>(0x8000000000000100ull + activation, &cmd));
      cmd.setFrame(frames.back().get());
      (void)cmd.resetCmdState();
      (void)cmd.preExecute();
      if (IObj* master = AxsCmdTestAccess::master(cmd)) {
        ++takenOver;
        if (master != &master0 && master != &master2) onlyFoundMasters = false;
      }
      if (activation % 20 == 0) std::this_thread::yield();
    }
    stop = true;
    caller.join();
    cmd.setFrame(nullptr);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(onlyFoundMasters);
    EXPECT_GT(takenOver, 0);
    EXPECT_EQ(slave.couplings.load(), 0) << "checks only couple for real in the cycle's execution";
  }
  motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
}

}  // namespace
