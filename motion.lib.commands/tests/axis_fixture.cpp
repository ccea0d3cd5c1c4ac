#include "axis_fixture.h"

namespace cmdtest {

namespace {
const job::ISection* section(const char* name) { return job::getSectionMgr()->findSection(name); }

template <typename Datum>
const Datum* read(job::IJobDataHandler* handler, const char* sectionName) {
  const cmd::IContainer* datum = nullptr;
  if (handler->readWhenAvailable(Datum::dataId(), section(sectionName), job::SectionMatchMode::AT_LEAST, datum) != 0 ||
      datum == nullptr) {
    return nullptr;
  }
  return static_cast<const Datum*>(datum);
}
}  // namespace

cmd::CmdResult AxisDouble::registerInterfaceOutputs(cmd::ICmd* cmd) {
  job::IJobDataHandler* h = cmd->getJobDataHandler();
  if (h == nullptr) return cmd::STS_OK;
  h->registerPublish(job::ObjAxsDataDatum::dataId(), section("OBJ_DATA"), "ObjAxs::addCommand()", &m_dataDatum);
  h->registerPublish(job::ObjAxsCfgDatum::dataId(), section("OBJ_DATA"), "ObjAxs::addCommand()", &m_cfgDatum);
  h->registerPublish(job::ObjAxsStmDatum::dataId(), section("OBJ_DATA"), "ObjAxs::addCommand()", &m_stmDatum);
  h->registerPublish(job::IObjDatum::dataId(), section("OBJ_DATA"), "Obj::registerInterfaceOutputs()", &m_objDatum);
  return cmd->registerObjInterfaces();
}

job::JobResult IpoJobObjectDouble::registerOutputs(job::IJobDataHandler* h) {
  for (auto pair : std::initializer_list<std::pair<std::uint64_t, cmd::IContainer*>>{
           {pos.dataId(), &pos}, {vel.dataId(), &vel}, {acc.dataId(), &acc}, {jrk.dataId(), &jrk}}) {
    if (h->registerPublish(pair.first, section("EXEC_FINAL"), "JobObjIpoAxs", pair.second) != 0) return 0xF0000004;
  }
  return 0;
}

job::JobResult IpoJobObjectDouble::registerInputs(job::IJobDataHandler* h) {
  m_distance = read<cmd::axs::TargetIpoDistanceDatum>(h, "PREEXEC");
  m_limits = read<cmd::DynamicLimitsDatum>(h, "CMD_DATA");
  m_target = read<cmd::CmdAxisPositionDatum>(h, "TARGETPOS_READY");
  return (m_distance && m_limits && m_target) ? 0 : job::JOB_ERR_NOT_PUBLISHED;
}

job::JobResult IpoJobObjectDouble::addJobsToJoblist(job::IJobListRun* list, job::JobListTypes type) {
  if (type == job::JobListTypes::PRE_EXECUTION) {
    return list->addJob(
        [this] {
          m_started = false;
          return job::JobResult{0};
        },
        "JobObjIpoAxs::start", 3);
  }
  if (type == job::JobListTypes::EXECUTION) {
    return list->addJob([this] { return step(); }, "JobObjIpoAxs::execute", 5);
  }
  return job::JOB_ERR_NO_JOBS_FOR_LIST;
}

job::JobResult IpoJobObjectDouble::step() {
  if (!m_started) {
    m_left = m_distance->get();
    pos.set(m_target->get().pos - m_left);
    m_started = true;
  }
  const double v = m_limits->get().vel;
  const double dt = 0.001;
  const double move = std::fabs(m_left) < v * dt ? std::fabs(m_left) : v * dt;
  const double dir = m_left < 0.0 ? -1.0 : 1.0;
  pos.set(pos.get() + dir * move);
  m_left -= dir * move;
  vel.set(dir * (move / dt));
  acc.set(0.0);
  jrk.set(0.0);
  if (std::fabs(m_left) < 1e-12) {
    pos.set(m_target->get().pos);
    vel.set(0.0);
    return job::JOB_CMD_FINISHED;
  }
  return 0;
}

job::JobResult OpModeJobObjectDouble::addJobsToJoblist(job::IJobListRun* list, job::JobListTypes type) {
  if (type != job::JobListTypes::PRE_EXECUTION) return job::JOB_ERR_NO_JOBS_FOR_LIST;
  return list->addJob([] { return job::JobResult{0}; }, "JobObjOpMode::switch", 4);
}

AxisJobEnv::AxisJobEnv() {
  std::unique_ptr<IAmCreatable> ipo = std::make_unique<IpoJobObjectDouble>();
  factory()->registerObj(ipo, ObjFactoryType::JOB_OBJECT);
  std::unique_ptr<IAmCreatable> opMode = std::make_unique<OpModeJobObjectDouble>();
  factory()->registerObj(opMode, ObjFactoryType::JOB_OBJECT);
}

}  // namespace cmdtest
