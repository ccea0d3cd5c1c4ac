#pragma once
// A kinematics of the kernel with its axes on the simulated drive, moved by
// the library's kinematics commands over the job library's own jobs.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/testing/sequence_mgr_test_access.h"
#include "kernel_axis_fixture.h"
#include "motion/core/cmd/kin/kin_cmd_group.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/data/kin_data.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/jobs/obj_register.h"
#include "testing/axis_with_factory.h"

namespace kernel_e2e {

using namespace motion::core::cmd::kin;

// A kinematics "kin1" of axisCount axes ax1.. in joint coordinates over the
// job library's jobs, found through the object manager.
class KinKernelFixture : public KernelAxisFixture {
 protected:
  void fpSetUp() override {
    withObjectManager = true;
    KernelAxisFixture::fpSetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(motion::jobs::ObjRegister::registerAllObj(env.factory()), 0x150000u);
    // The job library finds the kinematics' axes through the object manager.
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(&mgr);
    global.s = state::STATE_CONFIGURATION;
    for (int i = 0; i < axisCount - 1; ++i) {
      const std::string name = "ax" + std::to_string(i + 2);
      auto* a = new testing_support::AxisWithFactory<ErrorAxis>(name, &global, bridge.get(), nullptr);
      ASSERT_EQ(a->init({}, nullptr, nullptr, nullptr), OK) << a->getDiagnosis()->getDescription();
      configureAxis(a, i + 1);
      if (HasFatalFailure()) return;
      a->getAxisProfileAdapter()->registerAxisProfile(drives[i].table());
      ASSERT_FALSE(a->checkConsistency()) << a->getDiagnosis()->getDescription();
      ASSERT_EQ(a->prepareForRunning(), OK) << a->getDiagnosis()->getDescription();
      ASSERT_EQ(mgr.addObject(name.c_str(), a, false), obj_manager::OBJMGR_OK);
      others.push_back(a);
    }
    kinFactory = CmdFactories::getInstance().getKinCmdFactory();
    kin = new ObjKin("kin1", &global, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; i < axisCount; ++i) {
      const std::string name = "ax" + std::to_string(i + 1);
      ASSERT_TRUE(kin->getKinCfg()->addKinAxs(name, static_cast<cfg::KinAxsMeaning>(i), axisDir)) << name;
    }
    configureKin();
    if (HasFatalFailure()) return;
    ASSERT_EQ(kin->init({}, nullptr, nullptr, kinOptFactory), OK) << kin->getDiagnosis()->getDescription();
    ASSERT_EQ(mgr.addObject("kin1", kin, true), obj_manager::OBJMGR_OK);
    for (ObjAxs* a : axes()) ASSERT_EQ(a->addToKinMaster(kin, a->getDiagnosis()->getObjName(), kin->getDiagnosis()->getObjName(), true), OK) << a->getDiagnosis()->getObjName();
    global.s = state::STATE_RUNNING;
    ASSERT_EQ(seq->init(), seq_manager::SEQMGR_OK);
    ASSERT_EQ(::motion::core::seq_manager::SequenceMgrTestAccess::resortIfRequired(*seq), seq_manager::SEQMGR_OK);
  }
  void fpTearDown() override {
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    KernelAxisFixture::fpTearDown();
  }
  // Axis number index (0 is ax1) after its init, before it runs.
  virtual void configureAxis(ObjAxs* /*a*/, int /*index*/) {}
  void configure() override { configureAxis(axis, 0); }
  // The kinematics' configuration before its init.
  virtual void configureKin() {}
  std::vector<ObjAxs*> axes() {
    std::vector<ObjAxs*> all{axis};
    all.insert(all.end(), others.begin(), others.end());
    return all;
  }
  void kinCycle() {
    cycle();
    (void)kin->prepare();
  }
  std::uint64_t addKin(KinCmdType type, const IContainer* values) {
    IKinCmd* c = kinFactory->createCommand(type, true);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return 0;
    if (values != nullptr) {
      EXPECT_EQ(c->toICmd()->setCmdValues(values, src, kin, true), STS_OK);
    }
    std::uint64_t id = 0;
    EXPECT_EQ(kin->addCommand(src, c->toICmd(), id), OK) << kin->getDiagnosis()->getDescription();
    return id;
  }
  int runKinUntilDone(std::uint64_t id, int n) {
    int i = 0;
    for (; i < n && kin->getCmdState(id) != CmdState::DONE; ++i) kinCycle();
    return i;
  }
  void powerAndEnable() {
    for (ObjAxs* a : axes()) {
      IAxsCmd* c = factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_POWER, a);
      ASSERT_NE(c, nullptr);
      ASSERT_EQ(c->toICmd()->setCmdValues(&powerOnValues, src, a, false), STS_OK);
      std::uint64_t id = 0;
      ASSERT_EQ(a->addCommand(src, c->toICmd(), id), OK) << a->getDiagnosis()->getDescription();
    }
    for (int i = 0; i < 50; ++i) kinCycle();
    // The axes follow the kinematics through their slave commands.
    for (ObjAxs* a : axes()) ASSERT_EQ(a->addKinSlaveCommand(), OK) << a->getDiagnosis()->getDescription();
    const std::uint64_t ena = addKin(KinCmdType::GROUP_ENA, nullptr);
    runKinUntilDone(ena, 50);
    ASSERT_EQ(kin->getCmdState(ena), CmdState::DONE) << kin->getDiagnosis()->getDescription();
    ASSERT_TRUE(kin->isEnabled());
  }

  int axisCount = 3;  // 1 to 6
  cfg::KinAxsDir axisDir = 0;  // 1 or -1 for a joint transformation to take the axes
  sim::SimDrive drives[5];
  KinCmdFactory* kinFactory = nullptr;
  // The kinematics' option factory, set before the set-up; none by default.
  cmd::IGenericCmdOptionFactory* kinOptFactory = nullptr;
  ObjKin* kin = nullptr;  // owned by the object manager
};

}  // namespace kernel_e2e
