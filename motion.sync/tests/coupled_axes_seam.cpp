/*
 * Builds two kernel axes and couples them in the constructor, keeping the outcome in one flag that
 * slave() and the destructor consult. A test then drives the pair through setMaster(), which
 * writes the master's data and runs one master cycle.
 */
#include "testing/axis_with_factory.h"
#include "coupled_axes_seam.h"

#include "motion/core/data/i_axs_data.h"
#include "motion/core/obj_axs.h"
#include "motion/core/state/i_state_machine.h"
#include "test_axs_cmd.h"

namespace synctest {

namespace {
namespace mc = motion::core;

class Configuration : public mc::state::IStateMachine {
 public:
  mc::state::StateIDType getState() const override { return mc::state::STATE_CONFIGURATION; }
  const char* getStateName(mc::state::StateIDType) const override { return "Configuration"; }
};
}  // namespace

struct CoupledAxes::Parts {
  // Both axes hold this object's address, so it stays declared before them: members are destroyed
  // in reverse order.
  Configuration global;
  kernel_test::TestAxsFactory factory;  // outlives the axes
  std::unique_ptr<mc::ObjAxs> master = std::make_unique<testing_support::AxisWithFactory<mc::ObjAxs>>("M", &global, &factory, nullptr);
  std::unique_ptr<mc::ObjAxs> slave = std::make_unique<testing_support::AxisWithFactory<mc::ObjAxs>>("S", &global, &factory, nullptr);
  bool coupled = false;
};

CoupledAxes::CoupledAxes() : m_parts(std::make_unique<Parts>()) {
  Parts& p = *m_parts;
  // The first failing call skips the rest and leaves the flag false; attaching comes last, once
  // both axes are prepared.
  p.coupled = p.master->init({}, nullptr, nullptr, nullptr) == mc::OBJ_OK && p.slave->init({}, nullptr, nullptr, nullptr) == mc::OBJ_OK &&
              p.master->prepareForRunning() == mc::OBJ_OK && p.slave->prepareForRunning() == mc::OBJ_OK &&
              p.slave->addToSyncMaster(p.master.get(), "M", true) == mc::OBJ_OK;
}

CoupledAxes::~CoupledAxes() {
  // Detaches while both axes still exist, and only if attaching succeeded.
  if (m_parts->coupled) (void)m_parts->slave->removeFromAllSyncMasters();
}

mc::IObj* CoupledAxes::slave() { return m_parts->coupled ? m_parts->slave.get() : nullptr; }
// Not null even when coupling failed, unlike slave().
mc::IObj* CoupledAxes::master() { return m_parts->master.get(); }

void CoupledAxes::setMaster(double pos, double vel, double acc) {
  mc::data::IAxsData* d = m_parts->master->getData();
  // All three values are written before the cycle below runs.
  d->setIpoPos(pos);
  d->setIpoVel(vel);
  d->setIpoAcc(acc);
  (void)m_parts->master->determineState();
  (void)m_parts->master->execute();
}

}  // namespace synctest
