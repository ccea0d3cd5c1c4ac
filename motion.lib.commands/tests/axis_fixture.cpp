#include "axis_fixture.h"

namespace cmdtest {

namespace {
using job::SectionNameList;

template <typename Datum>
const Datum* read(job::IJobDataHandler* handler, const job::IJobSection& section, job::SectionMatchMode mode) {
  const Datum* datum = nullptr;
  return job::readJobData(*handler, section, mode, "JobObjIpoAxs", datum) == 0 ? datum : nullptr;
}
}  // namespace

cmd::CmdResult AxisDouble::registerInterfaceOutputs(cmd::ICmd* cmd) {
  job::IJobDataHandler* h = cmd->getJobDataHandler();
  // Without a job data handler nothing is published and the command's own read is skipped, yet the
  // answer is success.
  if (h == nullptr) return cmd::STS_OK;
  h->registerPublish(job::ObjAxsDataDatum::getMyID(), &SectionNameList::g_objData, "ObjAxs::addCommand()", &m_dataDatum);
  h->registerPublish(job::ObjAxsCfgDatum::getMyID(), &SectionNameList::g_objData, "ObjAxs::addCommand()", &m_cfgDatum);
  h->registerPublish(job::ObjAxsStmDatum::getMyID(), &SectionNameList::g_objData, "ObjAxs::addCommand()", &m_stmDatum);
  h->registerPublish(job::IObjDatum::getMyID(), &SectionNameList::g_objData, "Obj::registerInterfaceOutputs()", &m_objDatum);
  // Has to come last: the command looks up here what was published above, and fails with
  // ERR_JOB_REGISTER when it is absent.
  return cmd->registerObjInterfaces();
}

MotionResult IpoJobObjectDouble::registerOutputs(job::IJobDataHandler* h) {
  for (auto pair : std::initializer_list<std::pair<std::uint64_t, const cmd::IContainer*>>{
           {pos.getMyID(), &pos}, {vel.getMyID(), &vel}, {acc.getMyID(), &acc}, {jrk.getMyID(), &jrk}}) {
    // The handler gets the addresses of this object's members, so the object must outlive their
    // use. The first refusal ends the loop and leaves earlier outputs published.
    if (h->registerPublish(pair.first, &SectionNameList::g_execDynamics, "JobObjIpoAxs", pair.second) != 0) return 0xF0000004;
  }
  return 0;
}

MotionResult IpoJobObjectDouble::registerInputs(job::IJobDataHandler* h) {
  m_distance = read<cmd::axs::TargetIpoDistanceDatum>(h, SectionNameList::g_execDynamics, job::SECTION_MATCH_EARLIER);
  m_limits = read<cmd::DynamicLimitsDatum>(h, SectionNameList::g_cmdData, job::SECTION_MATCH_EXACT);
  m_target = read<cmd::CmdAxisPositionDatum>(h, SectionNameList::g_targetPosReady, job::SECTION_MATCH_EXACT);
  return (m_distance && m_limits && m_target) ? 0 : job::JOB_E_DATUM_NOT_PUBLISHED;
}

MotionResult IpoJobObjectDouble::addJobsToJoblist(job::IJobList* list, job::JobListTypes type) {
  if (type == job::JOBLIST_PRE_EXECUTION) {
    return list->addJob(
        [this] {
          // Clearing the flag makes the next step() take distance and start position anew, so a
          // list that runs again begins a new move.
          m_started = false;
          return job::JobResult{0};
        },
        "JobObjIpoAxs::start", SectionNameList::g_preExec.id);
  }
  if (type == job::JOBLIST_EXECUTION) {
    return list->addJob([this] { return step(); }, "JobObjIpoAxs::execute", SectionNameList::g_execDynamics.id);
  }
  return job::JOB_E_NO_JOBS_FOR_LIST;
}

job::JobResult IpoJobObjectDouble::step() {
  if (!m_started) {
    m_left = m_distance->get();
    // The start is derived backwards from the target: target 10 and distance 4 start at 6.
    pos.set(m_target->get().pos - m_left);
    m_started = true;
  }
  const double v = m_limits->get().vel;
  const double dt = 0.001;
  // The last step is cut to what is left. With distance -0.25 and velocity 100 the steps are -0.1,
  // -0.1 and -0.05, and the third call finishes.
  const double move = std::fabs(m_left) < v * dt ? std::fabs(m_left) : v * dt;
  const double dir = m_left < 0.0 ? -1.0 : 1.0;
  pos.set(pos.get() + dir * move);
  m_left -= dir * move;
  vel.set(dir * (move / dt));
  acc.set(0.0);
  jrk.set(0.0);
  if (std::fabs(m_left) < 1e-12) {
    // Setting the target itself removes the rounding error summed up over the steps. A zero
    // distance gets here on the first call.
    pos.set(m_target->get().pos);
    vel.set(0.0);
    return job::JOB_FINISHED;
  }
  return 0;
}

MotionResult OpModeJobObjectDouble::addJobsToJoblist(job::IJobList* list, job::JobListTypes type) {
  if (type != job::JOBLIST_PRE_EXECUTION) return job::JOB_E_NO_JOBS_FOR_LIST;
  return list->addJob([] { return job::JobResult{0}; }, "JobObjOpMode::switch", SectionNameList::g_preExecOpMode.id);
}

AxisJobEnv::AxisJobEnv() {
  std::unique_ptr<IAmCreatable> ipo = std::make_unique<IpoJobObjectDouble>();
  // registerObj takes the pointer by non-const reference, so it needs a named variable of exactly
  // this base type.
  factory()->registerObj(ipo, ObjFactoryType::JOB_OBJECT);
  std::unique_ptr<IAmCreatable> opMode = std::make_unique<OpModeJobObjectDouble>();
  factory()->registerObj(opMode, ObjFactoryType::JOB_OBJECT);
}

}  // namespace cmdtest
