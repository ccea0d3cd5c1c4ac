/*
 * Assembles a kinematics from the kernel's real data, configuration and state machine, and
 * publishes it to the commands under test. The constructor wires the parts and fills the datums;
 * registerInterfaceOutputs then hands pointers to these datums to a command's job data handler.
 * Commands hence work on the very objects a test changes through setIpoPos or setTrafoSets, and
 * the double has to outlive their use of them.
 */
#include "kin_fixture.h"

#include "motion/core/data/kin_data.h"
#include "motion/core/data/kin_joint_trafo_data.h"

namespace cmdtest {

using job::SectionNameList;

namespace {
// The kinematics' joint-transformation data with the names of its sets.
class TrafoSetsDouble : public data::KinJointTrafoData {
 public:
  std::string getBaseTrafoMCSsetName() const override { return base; }
  std::string getOriTrafoMCSsetName() const override { return ori; }
  std::string base;
  std::string ori;
};

class KinDataWithSets : public data::KinData {
 public:
  using KinData::KinData;
  data::KinJointTrafoData* getJointTrafoData() override { return &sets; }
  const data::KinJointTrafoData* getJointTrafoData() const override { return &sets; }
  TrafoSetsDouble sets;
};
}  // namespace

statemachine::kin::ObjStmKinPlcOpen* createKinStmDouble(IObj* owner, job::ObjKinStmDatum& datum);
void destroyKinStmDouble(statemachine::kin::ObjStmKinPlcOpen* stm);

// Members are built in the header's order, so m_errLevelAtomic exists before m_data, and m_dia and
// m_globalStm before m_cfg. m_stmDatum comes later, so the state machine is made in the body.
KinDouble::KinDouble()
    : m_data(new KinDataWithSets(m_errLevelAtomic)), m_cfg(&m_dia, &m_globalStm) {
  m_stm = createKinStmDouble(this, m_stmDatum);
  m_dia.init("kin1", ObjectType::Kinematics);
  m_dataDatum = std::make_unique<job::ObjKinDataDatum>(m_data);
}

KinDouble::~KinDouble() {
  destroyKinStmDouble(m_stm);
  delete m_data;
}

data::IKinData* KinDouble::getData() { return m_data; }

void KinDouble::setIpoPos(const std::array<double, 16>& pos) { m_data->setIpoPos(pos.data()); }
std::array<double, 16> KinDouble::getIpoPos() const { return m_data->getIpoPos(); }

void KinDouble::setTrafoSets(const std::string& base, const std::string& ori) {
  // The cast holds because the constructor puts a KinDataWithSets into m_data.
  auto* data = static_cast<KinDataWithSets*>(m_data);
  data->sets.base = base;
  data->sets.ori = ori;
}

cmd::CmdResult KinDouble::registerInterfaceOutputs(cmd::ICmd* cmd) {
  job::IJobDataHandler* h = cmd->getJobDataHandler();
  // Without a handler there is nowhere to publish to, and the call counts as a success.
  if (h == nullptr) return cmd::STS_OK;
  h->registerPublish(job::ObjKinDataDatum::getMyID(), &SectionNameList::g_objData, "ObjKin::addCommand()",
                     m_dataDatum.get());
  h->registerPublish(job::ObjKinCfgDatum::getMyID(), &SectionNameList::g_objData, "ObjKin::addCommand()", &m_cfgDatum);
  h->registerPublish(job::ObjKinStmDatum::getMyID(), &SectionNameList::g_objData, "ObjKin::addCommand()", &m_stmDatum);
  h->registerPublish(job::IObjDatum::getMyID(), &SectionNameList::g_objData, "Obj::registerInterfaceOutputs()",
                     &m_objDatum);
  return cmd->registerObjInterfaces();
}

KinJobEnv::KinJobEnv() {
  std::unique_ptr<IAmCreatable> list = std::make_unique<job::JobListReentrant>();
  factory()->registerObj(list, ObjFactoryType::JOB_LIST);
}

}  // namespace cmdtest
