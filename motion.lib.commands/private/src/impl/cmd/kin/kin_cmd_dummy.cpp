/*
 * Prepares and runs a kinematics command that reports done on each execute call and meanwhile
 * keeps transformation jobs and position data current. Initialization builds one job object per
 * configured coordinate system option, registers the capability data and adds a preparation job
 * that derives the kinematics capabilities. Each cycle then refreshes the additional axes of the
 * commanded position and watches the execution tick for gaps. The position is shared between
 * threads under one mutex, which the cycle only tries to take while the copying side waits for it.
 */
#include "motion/core/cmd/kin/kin_cmd_group.h"

#include "motion/core/cmd/opt/cmd_opt_builtin.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/data/kin_joint_trafo_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/obj_factory.h"

namespace motion::core::cmd::kin {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.commands/private/src/impl/cmd/kin/kin_cmd_dummy";
}  // namespace


// ---- KinCmdDummy ------------------------------------------------------------

IKinDummyCmd* IKinDummyCmd::from(IKinCmd* cmd) {
  // The cast is unchecked, so a non-null argument must really be a KinCmdDummy.
  return cmd != nullptr ? static_cast<KinCmdDummy*>(cmd) : nullptr;
}

KinCmdDummy::KinCmdDummy() : KinCmd(KinCmdType::DUMMY, true) {}

KinCmdDummy::~KinCmdDummy() { deleteJobObjects(); }

void KinCmdDummy::deleteJobObjects() {
  for (job::IJobObject* object : m_jobObjects) {
    delete object;
  }
  m_jobObjects.clear();
  // These pointers alias objects just deleted through m_jobObjects, so both lists have to be
  // emptied together.
  m_mcsJobs.clear();
}

CmdResult KinCmdDummy::init(IObjKin& kin) {
  deleteJobObjects();
  m_prevTick = 0;
  for (std::uint32_t type = 0; type < 2; ++type) {
    // The eternal MCS options of the kinematics: its base set, and its
    // orientation set when one is configured.
    CmdOptionMCS option(type);
    const IContainer* container = option.getEternalContainer(kin.toIObj());
    if (container == nullptr) {
      continue;
    }
    IObjFactory* factory = getCmdObjFactory();
    IAmCreatable* created = nullptr;
    if (factory == nullptr || factory->createObj(JOB_OBJ_MCS, ObjFactoryType::JOB_OBJECT, created) !=
                                  result::OBJ_FACTORY_OK ||
        created == nullptr) {
      return ERR_OBJ_FACTORY;
    }
    auto* object = dynamic_cast<job::IJobObject*>(created);
    if (object == nullptr) {
      // The object is not in m_jobObjects yet, so nobody else would free it.
      delete created;
      return ERR_OBJ_FACTORY;
    }
    // Stored before setJobData can fail: after an early return the list still owns the object, and
    // the destructor or the next init deletes it.
    m_jobObjects.push_back(object);
    if (job::IJobObjMCS* mcs = job::IJobObjMCS::from(object)) {
      m_mcsJobs.push_back(mcs);
    }
    const MotionResult r = object->setJobData(container);
    if (isMotionFailure(r)) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__,
                          "Failed to set job data for job object (MCS Base). Result 0x0%x", r);
      return ERR_INVALID_PARAMS;
    }
  }
  if (m_jobDataHandler != nullptr) {
    (void)m_jobDataHandler->registerPublishMutable(job::JointTrafoCapabilitiesDatum::getMyID(),
                                                   &job::SectionNameList::g_cmdData,
                                                   "JobObjGeoBase::registerOutputs()", m_jointTrafoCaps);
    (void)m_jobDataHandler->registerPublish(job::KinCapabilitiesDatum::getMyID(),
                                            &job::SectionNameList::g_getAbsEndPos, "KinCmdDummy::init()", &m_kinCaps);
  }
  const dia::CmdSourceInfo source{dia::CmdSourceType::KERNEL, 120,
                                  "motion.lib.commands/private/src/impl/cmd/kin/kin_cmd_dummy"};
  const CmdResult r = KinCmd::init(source);
  if (isCmdFailure(r)) {
    return r;
  }
  if (m_prepJobList != nullptr) {
    (void)m_prepJobList->addJob(
        [this]() -> job::JobResult {
          const CapabilitiesAllT& caps = m_jointTrafoCaps.get();
          KinCapabilitiesT& out = m_kinCaps.getRef();
          // Points of work: 0 the base transformation, 1 the orientation one.
          out.posCap = caps.work[0].fwdPos;
          // With two MCS jobs the orientation capability comes from work[1]; with a single one,
          // work[0] supplies both position and orientation.
          out.oriCap = m_mcsJobs.size() == 2 ? caps.work[1].fwdOri : caps.work[0].fwdOri;
          return job::JOB_OK;
        },
        "KinCmdDummy::init()", job::SectionNameList::g_posPCSReady.id);
  }
  // Set only once everything above succeeded; until the first success m_kin gives execute no tick
  // to check.
  m_kin = &kin;
  return STS_OK;
}

// The position guard of every kinematics command; here next to the
// kinematics data the cycle takes the position from.
KinPose KinCmd::copyCmdPosition() const {
  // The result is copied out before the lock is released, so the caller works on its own pose.
  const std::lock_guard<std::mutex> lock(m_positionMutex);
  return m_cmdPosition.get();
}

bool KinCmd::tryTakeIpoAddAxes() {
  // Never waits: if another thread holds the mutex, the pose stays untouched and the answer is
  // false.
  const std::unique_lock<std::mutex> lock(m_positionMutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    return false;
  }
  if (m_kinData != nullptr) {
    // Read, change and write back happen under one lock, and only addAxes is replaced.
    KinPose pose = m_cmdPosition.get();
    pose.addAxes = m_kinData->getIpoPos();
    m_cmdPosition.set(pose);
  }
  return true;
}

CmdResult KinCmdDummy::execute() {
  if (m_kinData != nullptr) {
    // While the preparation copies the position, this cycle leaves it as
    // it is: at rest the next cycle writes the same values.
    (void)tryTakeIpoAddAxes();
  }
  if (m_kin != nullptr && m_kin->toIObj() != nullptr) {
    const std::uint64_t tick = m_kin->toIObj()->getExecTick();
    // With m_prevTick at 41, tick 42 passes, while 44 triggers the restart. Since init sets
    // m_prevTick to 0, a first tick other than 1 also counts as a gap.
    if (tick != m_prevTick + 1) {
      // A missed cycle: the MCS jobs take their start anew.
      for (job::IJobObjMCS* mcs : m_mcsJobs) (void)mcs->reinitTrafoForUnbufferedCmd();
    }
    m_prevTick = tick;
  }
  (void)setCmdStateDone();
  return STS_OK;
}

}  // namespace motion::core::cmd::kin
