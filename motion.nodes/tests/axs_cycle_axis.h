#pragma once
// Axes of the kernel's object kind for the axis configuration tests and
// benchmarks: a cycle time of 1 ms and the category they were created
// with; and a provider with every real axis node, the fixture's
// kinematics and system nodes standing in for the parts built elsewhere.

#include "motion/core/obj.h"
#include "nodes_support.h"

namespace nodes_test {

// An axis of the kernel's object kind, so it has a cycle time; its
// category is the one it was created with.
class CycleAxis : public Obj, public IObjAxs {
 public:
  CycleAxis(const std::string& name, state::IStateMachine* stm, std::uint32_t category)
      : Obj(ObjectType::Axis), m_cfg(getDiagnosis(), stm), m_category(category) {
    m_uri = "motion/axs/" + name;
    setCycleTime(0.001);
  }
  IObjAxs* toIObjAxs() override { return this; }
  IObjKin* toIObjKin() override { return nullptr; }
  IObj* toIObj() override { return this; }
  data::IAxsData* getData() override { return nullptr; }
  cfg::IAxsCfg* getAxsCfg() override { return &m_cfg; }
  cfg::ICfgBase* getCfg() override { return &m_cfg; }
  std::uint32_t category() const { return m_category; }
  cfg::AxsCategory getAxsCategory() const override { return static_cast<cfg::AxsCategory>(m_category); }
  // The boot finds the test objects consistent and ready at once.
  bool checkConsistency() override { return false; }
  MotionResult reset() override { return 0x140000; }
  MotionResult prepareForRunning() override { return 0x140000; }
  MotionResult checkAxisType() override { return 0x140000; }
  bool axisStopped() override { return true; }

 private:
  cfg::AxsCfg m_cfg;
  std::uint32_t m_category;
};

// The kernel builds such axes from now on, with its cycle time of 1 ms.
template <class Sys>
void useCycleAxes(Sys& sys) {
  useAxes(sys, [](ISystem* s, const char* name, std::uint32_t category) -> IObj* {
    return new CycleAxis(name, s->getStateMachine(), category);
  });
  sys.setCycleTime(0.001);
}

class AxsProviderMgr : public FixtureProviderMgr {
 public:
  explicit AxsProviderMgr(FixtureState* state) : m_state(state) {}

 protected:
  void addFixtureNodes() override {
    addNode("motion/kin/*/cfg", new KinCfgNode(this, m_state));
    addNode("motion/cfg", new SysCfgNode(this));
    addNode("motion/state/components", new ComponentsNode(this));
  }

 private:
  FixtureState* m_state;
};

}  // namespace nodes_test
