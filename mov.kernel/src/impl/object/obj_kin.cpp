/*
 * Runs a kinematics, a group of up to MASTER_SLAVE_SLOTS axes moved as one. In a cycle,
 * determineState gathers positions, error levels and modes from the slots, execute runs the
 * commands, and the resulting positions are put into an array that the axes read through the
 * master. Commands enter by addCommand, which splits them into resets, additional commands and
 * buffered ones, or by the non-buffered way through the triple slot. A dummy command fills the
 * active place whenever nothing else should move, above all after a reset or a change of axes.
 */
#include "motion/core/obj_kin.h"

#include "motion/core/obj_axs.h"
#include "obj_timing.h"

#include <array>
#include <cmath>

#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/kin/kin_cmd_group.h"
#include "motion/core/cmd_buffer/cmd_buffer.h"
#include "motion/core/data/kin_data.h"
#include "motion/core/data/ext_data_mgr.h"
#include "motion/core/data/kin_data_active_trafo.h"
#include "motion/core/data/obj_rt_inputs.h"
#include "motion/core/data_mgr/i_data_provider_mgr.h"
#include "motion/core/debug_trace.h"
#include "motion/core/helper/kin_basic_helper.h"
#include "motion/core/orientation/euler_angle.h"
#include "motion/core/state/obj_stm_kin.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/i_job_section.h"
#include "motion/core/job/job_result.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/jobs/ext_dep_mgr.h"

namespace motion::core {

namespace detail {
// The state machine is handled as a plain pointer through these functions. The constructor creates
// it and the destructor has to destroy it, as no smart pointer does so.
[[gnu::visibility("hidden")]] KinStm* createKinStm(IObj* owner);
[[gnu::visibility("hidden")]] void destroyKinStm(KinStm* s);
[[gnu::visibility("hidden")]] MotionResult kinStmErrorReaction(KinStm* s);
[[gnu::visibility("hidden")]] statemachine::kin::IStateKin* kinStmInterface(KinStm* s);
[[gnu::visibility("hidden")]] std::int32_t kinStmState(const KinStm* s);
[[gnu::visibility("hidden")]] void kinStmForceDisabled(KinStm* s);
}  // namespace detail

namespace {
constexpr MotionResult OK = 0x140000;
constexpr MotionResult FAIL = 0xF0140002;
constexpr std::uint32_t kMainKin = 0x090F2011;
constexpr std::int32_t kGroupStopping = 3;
// All four top bits must be set: 0xF0140002 is an error, 0x140000 is not, and neither would be a
// code that has just the highest bit. The same test is applied to command results further down.
bool isError(MotionResult r) { return (r & 0xF0000000u) == 0xF0000000u; }
}  // namespace

// The three extension managers, the capability manager and the provider manager may be null, and
// their part is then left out. A missing dummy command is noted in m_constructionResult and not
// thrown, so the object exists but cannot be initialised.
ObjKin::ObjKin(const std::string& name, state::IStateMachine* globalState, cfg::IExtCfgMgr* extCfgMgr,
               data::IExtDataMgr* extDataMgr, data::IRTInputsMgr* rtInputsMgr,
               const CapabilityExtMgr* capabilityExtMgr, data_mgr::IDataProviderMgr* dataProviderMgr)
    : Obj(ObjectType::Kinematics),
      m_cfg(&m_dia, globalState),
      m_data(std::make_unique<data::KinDataWithTrafoStore>(*getErrLevel())),
      m_stm(detail::createKinStm(this)),
      m_name(name),
      m_cmdFactory(CmdFactories::getInstance().getKinCmdFactory()) {
  m_uri = "motion/kin/" + name;
  m_dia.init(name, ObjectType::Kinematics);
  // Slot i of the master reads element i: the axes follow the kinematics.
  m_master.setSlaveCmdPosPointer(m_slaveCmdPos.data());
  cmd::kin::IKinCmd* dummy = m_cmdFactory != nullptr ? m_cmdFactory->createCommand(static_cast<cmd::kin::KinCmdType>(KIN_CMD_DUMMY), true) : nullptr;
  if (dummy == nullptr || dummy->toICmd() == nullptr) {
    // Without its resting command the object could never be made active:
    // its init refuses instead of handing a null command to the buffer.
    if (m_constructionResult == OBJ_OK) {
      m_constructionResult = OBJ_ERR_OUT_OF_MEMORY;
    }
  } else {
    // The command belongs to the factory that made it and goes back there in the destructor; it
    // must not be deleted directly.
    m_dummyCmd = dummy;
  }
  m_tripleSlot = std::make_unique<cmd::CmdTripleSlot>(Obj::getCmdBuffer());
  // While a contour streams commands in, a command whose successor is not
  // there yet waits for it instead of planning to stop.
  getLookAhead()->setStreaming(m_data->getCmdStreamingPtr());
  // Both datums hold bare pointers to members of this object, and registerInterfaceOutputs later
  // hands the datums themselves to each command.
  m_dataDatum = std::make_unique<job::ObjKinDataDatum>(m_data.get());
  m_stmDatum = std::make_unique<job::ObjKinStmDatum>(detail::kinStmInterface(m_stm));
  data::attachRTInputs(rtInputsMgr, getObjectURI(), m_data.get());
  if (dataProviderMgr != nullptr) {
    initDataProviders(dataProviderMgr);
  }
  if (extCfgMgr != nullptr) {
    std::unique_ptr<cfg::IExtCfg> ext = extCfgMgr->createExtCfg(this);
    m_cfg.setExtCfg(ext);
  }
  if (extDataMgr != nullptr) {
    std::unique_ptr<data::IExtData> ext = extDataMgr->createExtData(this);
    m_data->setExtData(ext);
  }
  if (capabilityExtMgr != nullptr) {
    using Checks = std::vector<ExtKinCapabilityInfoInternal>;
    // The list is kept as a member because m_capabilities is given its bare pointer. The
    // destructor takes that pointer back before it frees the list.
    m_extCapabilities = std::make_unique<Checks>(capabilityExtMgr->getExtKinCapabilitiesInternal());
    m_capabilities.setExternalCallbacks(m_extCapabilities.get());
  }
}

// The order matters. The triple slot was built on the command buffer and goes first, then the
// buffer with its frames, and then the dummy, which a frame may still refer to until then. The
// state machine goes last, after the commands that could reach it through their published datum.
ObjKin::~ObjKin() {
  m_tripleSlot.reset();
  destroyCmdBuffer();
  if (m_dummyCmd != nullptr && m_cmdFactory != nullptr) {
    m_cmdFactory->deleteCommand(m_dummyCmd);
  }
  m_capabilities.setExternalCallbacks(nullptr);
  m_extCapabilities.reset();
  detail::destroyKinStm(m_stm);
}

data::IKinData* ObjKin::getData() { return m_data.get(); }

const data::IKinData* ObjKin::getData() const { return m_data.get(); }

// The text reflects the state that execute copied into the data, so a change of the state machine
// shows up after the next execute.
std::string ObjKin::getStateString() const { return statemachine::toString(m_data->getPLCOpenState()); }

// m_master holds a pointer to this array, so the assignment alone makes the new positions visible
// to the axes. The array must stay a member at a fixed address.
void ObjKin::publishSlaveCmdPos() { m_slaveCmdPos = m_data->getIpoPos(); }

// Stores the axis positions, then derives those of the other coordinate systems from them with the
// transformations of the active command. Axis positions and the array for the slaves are written
// in every case; without an active kinematics command the other systems keep their old values.
void ObjKin::updateIpoPosInAllCoordSys(const std::array<double, 16>& acs) {
  m_data->setIpoPos(acs.data());
  m_slaveCmdPos = acs;
  cmd::ICmdFrame* frame = getActiveCommand();
  cmd::ICmd* command = frame != nullptr ? frame->getCommand() : nullptr;
  cmd::kin::IKinCmd* kinCmd = command != nullptr ? command->toIKinCmd() : nullptr;
  if (kinCmd == nullptr) {
    return;
  }
  // These defaults hold when the command has published no geometry; readFromKinPoseToDoubleArray
  // then gets no position or orientation capability.
  cmd::PosCap posCap = cmd::PosCap::NO_POS;
  cmd::OriCap oriCap = cmd::OriCap::NO_ORI;
  if (job::IJobDataHandler* handler = command->getJobDataHandler()) {
    const IContainer* container = nullptr;
    // The ID is compared before the static_cast, since the container arrives as a base pointer and
    // the cast itself checks nothing.
    if (handler->readWhenAvailable(job::GeometryReadDatum::getMyID(), &job::SectionNameList::g_cmdData,
                                   job::SECTION_MATCH_EXACT, container) == 0 &&
        container != nullptr && container->getID() == job::GeometryReadDatum::getMyID()) {
      if (const job::IGeometryRead* geometry = static_cast<const job::GeometryReadDatum*>(container)->get()) {
        const cmd::KinPoseInfo info = geometry->getKinPoseInfo();
        posCap = info.posCap;
        oriCap = info.oriCap;
      }
    }
  }
  const auto convention = static_cast<orientation::EulerConvention>(3);
  using Setter = void (data::IKinData::*)(const double*);
  struct Step {
    cmd::CoordSys from;
    cmd::CoordSys to;
    Setter set;
  };
  // The order is the chain itself, as each step starts from the pose the one before has left. If
  // the step from MCS to WCS fails, the PCS step is not attempted, and both WCS and PCS receive
  // the MCS values.
  const Step steps[] = {{cmd::CoordSys::ACS, cmd::CoordSys::MCS, &data::IKinData::setIpoMcsPos},
                        {cmd::CoordSys::MCS, cmd::CoordSys::WCS, &data::IKinData::setIpoWcsPos},
                        {cmd::CoordSys::WCS, cmd::CoordSys::PCS, &data::IKinData::setIpoPcsPos}};
  cmd::KinPose pose;
  // The axis values travel in addAxes, which is where the first transformation finds its input.
  pose.addAxes = acs;
  job::PoseArray values = acs;
  bool failed = false;
  for (const Step& step : steps) {
    if (!failed) {
      cmd::KinPose next;
      if (!isError(kinCmd->runFwdTrafoJobList(pose, next, step.from, step.to))) {
        pose = next;
        job::KinBasicHelper::readFromKinPoseToDoubleArray(values.data(), pose, false, posCap, oriCap, convention, nullptr);
      } else if (step.from == cmd::CoordSys::ACS) {
        // The MCS pose is then the ACS pose, and the later systems follow from it.
        MOV_TRACE_ERR("Could not update MCS and following CoordSys ipo positions correctly since transformation "
                      "failed!");
        job::KinBasicHelper::readFromKinPoseToDoubleArray(values.data(), pose, false, posCap, oriCap, convention, nullptr);
      } else {
        failed = true;
      }
    }
    // A failed step leaves the previous system's values.
    (m_data.get()->*step.set)(values.data());
  }
}

// A null command or one without a handler skips the publications but still goes to the base, whose
// answer is returned.
MotionResult ObjKin::registerInterfaceOutputs(cmd::ICmd* command) {
  if (job::IJobDataHandler* handler = command != nullptr ? command->getJobDataHandler() : nullptr) {
    // A command that cannot read one of these fails in its own job's
    // reading; the base's publication decides whether it is taken.
    const job::IJobSection* section = &job::SectionNameList::g_objData;
    (void)handler->registerPublish(job::ObjKinDataDatum::getMyID(), section, "ObjKin::addCommand()", m_dataDatum.get());
    (void)handler->registerPublish(job::ObjKinCfgDatum::getMyID(), section, "ObjKin::addCommand()", &m_cfgDatum);
    (void)handler->registerPublish(job::ObjKinStmDatum::getMyID(), section, "ObjKin::addCommand()", m_stmDatum.get());
  }
  return Obj::registerInterfaceOutputs(command);
}

void ObjKin::initDataProviders(data_mgr::IDataProviderMgr* manager) {
  Obj::initDataProviders(manager);
  if (manager == nullptr) {
    return;
  }
  // The function captures this and asks the state machine at the moment of reading, so it can be
  // ahead of the state stored in the data. It must not be called once the object is gone.
  manager->registerProviderFct(getObjectURI() + "/state/opstate/plcopen",
                               data_mgr::ProviderFctUint64([this](std::uint64_t& v) {
                                 statemachine::kin::IStateKin* stm = getStm();
                                 v = stm != nullptr ? static_cast<std::uint64_t>(stm->getState()) : 0;
                                 return data_mgr::DPM_OK;
                               }));
}

double ObjKin::getIpoVel() const { return m_data->getIpoVel(); }

std::int32_t ObjKin::getGroupState() const { return detail::kinStmState(m_stm); }

// Makes the resting command the active one at once, without passing through the preparation
// buffer. Marked DONE, it does not look like a running motion to checks that wait for the active
// command to end. A missing dummy and a refused hand-over give the same error code.
MotionResult ObjKin::activateDummy() {
  cmd::ICmdFrame* frame = nullptr;
  if (m_dummyCmd == nullptr ||
      handOverNonBuffered(m_internalSource, m_dummyCmd->toICmd(), frame) != cmd::CMD_STS_OK) {
    return OBJ_ERR_OUT_OF_MEMORY;
  }
  (void)takeOverPendingFrame();
  frame->setCmdState(cmd::CmdState::DONE);
  return OK;
}

// Begins with the present set-points, so a slot without readable data keeps its value: with 10 and
// 20 stored and just slot 0 reporting 12, the result is 12 and 20. Writing the same values as
// actual and as interpolated positions lets the next command start from where the axes are,
// without a jump.
void ObjKin::takeUpSlavePositions() {
  std::array<double, 16> ipo = m_data->getIpoPos();
  for (std::uint32_t i = 0; i < MASTER_SLAVE_SLOTS; ++i) {
    const IObjMaster::SlaveWriteData* wd = nullptr;
    if (!isError(m_master.getWriteData(i, wd)) && wd != nullptr) {
      ipo[i] = wd->getIpoPos();
    }
  }
  m_data->setActualPos(ipo.data());
  updateIpoPosInAllCoordSys(ipo);
}

// The base finishes its own bookkeeping first, since the take-up reads the slots the reset has
// just rebuilt.
void ObjKinMaster::resetFinished() {
  ObjMaster::resetFinished();
  m_kin.takeUpAfterReset();
}

// Save, reset and read take the same mutex, so a reader in another thread never meets a
// half-changed list. The base methods are called by qualified name; a virtual call would come back
// here and lock the mutex a second time.
void ObjKinMaster::saveSlaveConfig() {
  const std::lock_guard<std::mutex> lock(m_savedMutex);
  ObjMaster::saveSlaveConfig();
}

void ObjKinMaster::resetSlaveConfig() {
  const std::lock_guard<std::mutex> lock(m_savedMutex);
  ObjMaster::resetSlaveConfig();
}

std::vector<std::string> ObjKinMaster::getSlaveConfig() const {
  const std::lock_guard<std::mutex> lock(m_savedMutex);
  return ObjMaster::getSlaveConfig();
}

void ObjKin::takeUpAfterReset() {
  // Called by the reset in the cycle, just before it reports done. Taken up
  // in a later cycle, a command given once the reset is done would be
  // discarded by a take-up the caller cannot see, or, prepared before the
  // hand-over, start from the reset. So the dummy takes over now; the reset
  // is done first, or the hand-over would abort it.
  takeUpSlavePositions();
  cmd::ICmdFrame* active = getActiveCommand();
  // Only a reset is marked as done. Another active command keeps its state, and the hand-over to
  // the dummy deals with it.
  if (active != nullptr && active->getCommand() != nullptr && active->getCommand()->isResetCmd()) {
    active->setCmdState(cmd::CmdState::DONE);
  }
  (void)activateDummy();
  (void)m_master.hasNewSlaves();
}

// Registers the outputs before the init, because the dummy and its jobs look them up there. A
// dummy that is missing or of another kind is no error and returns OK, so the caller cannot tell
// from the result whether one was set up.
MotionResult ObjKin::initDummy() {
  cmd::ICmd* command = m_dummyCmd != nullptr ? m_dummyCmd->toICmd() : nullptr;
  auto* dummy = dynamic_cast<cmd::kin::IKinDummyCmd*>(command);
  if (dummy == nullptr) {
    // A dummy of another factory initialises itself.
    return OK;
  }
  // Initialised again (a new configuration): what the dummy and its jobs
  // published and read the last time goes first.
  job::IJobDataHandler* handler = command->getJobDataHandler();
  if (handler != nullptr && m_dummyInitialised) {
    handler->clear();
  }
  if (registerInterfaceOutputs(command) != OBJ_OK) {
    MOV_TRACE_ERR("Register interface error while adding command");
    m_dia.setNewDiag(kMainKin, 0x0C570102, m_internalSource, __FILE__, __func__, __LINE__,
                     "Register interface error while adding command");
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    return FAIL;
  }
  // Set before the init and not after it, so that a failed init also has its publications cleared
  // on the next attempt.
  m_dummyInitialised = true;
  const cmd::CmdResult r = dummy->init(*this);
  if (cmd::isCmdFailure(r)) {
    MOV_TRACE_ERR("KinCmdDummy could not be initialized! Result 0x0%x", r);
    return OBJ_ERR_ERROR_STATE;
  }
  return OK;
}

// The dummy must be initialised before it can be prepared, and both happen before the base
// prepares the object. A failed initialisation ends the start here, while the result of the
// preparation is ignored.
MotionResult ObjKin::prepareForRunning() {
  if (m_safeZoneNames) {
    m_data->getKinSafeAreaData()->initEnabledState(m_safeZoneNames(), true);
  }
  const MotionResult d = initDummy();
  if (d != OK) {
    return d;
  }
  if (cmd::ICmd* command = m_dummyCmd != nullptr ? m_dummyCmd->toICmd() : nullptr) {
    if (cmd::ICmdFrame* frame = command->getFrame()) {
      // activateDummy has left the frame at DONE, so the state is put back before the command is
      // prepared again.
      frame->setCmdState(cmd::CmdState::INBUFFER);
    }
    (void)command->prepare(cmd::CMD_PREP_LEVEL_LAST_SECTION);
  }
  return Obj::prepareForRunning();
}

// The base comes first and its failure is returned as it is. Failing to set up the real-time
// configuration is merely traced, and the object goes on without it.
MotionResult ObjKin::init(std::function<void()> gcTrigger, cfg::RTDataMgr* rtDataMgr, cfg::SysCfgFlatItems* sysCfg,
                          cmd::IGenericCmdOptionFactory* optFactory) {
  const MotionResult r = Obj::init(std::move(gcTrigger), rtDataMgr, sysCfg, optFactory);
  if (r != OBJ_OK) {
    return r;
  }
  if (!m_cfg.getRTData().init(this, rtDataMgr)) {
    MOV_TRACE_ERR("Failed to init RT data cfg for kinematics %s", m_name.c_str());
  }
  // The dummy is bound to the configuration before running.
  (void)activateDummy();
  return OK;
}

// Gathers the actual positions, the highest error level and the highest safety mode over the
// slots, and takes new axes into the group before the base evaluates the state. Slots without data
// count as position 0.0 and add nothing to the level or the mode.
MotionResult ObjKin::determineState() {
  std::array<double, 16> actual{};
  ErrLevel slaveLevel = getErrLevel()->load();
  std::string slaveName;
  std::uint32_t safety = 0;
  for (std::uint32_t i = 0; i < MASTER_SLAVE_SLOTS; ++i) {
    const IObjMaster::SlaveWriteData* wd = nullptr;
    if (isError(m_master.getWriteData(i, wd)) || wd == nullptr) {
      continue;
    }
    actual[i] = wd->getActualPos();
    const ErrLevel level = wd->getErrLevel();
    // The comparison is strict, so among equal levels the lowest slot gives the name. With the
    // kinematics at 0 and slots 1 and 4 both at 2, the message names the axis of slot 1. A level
    // the kinematics already has is not reported again.
    if (static_cast<int>(level) > static_cast<int>(slaveLevel)) {
      slaveLevel = level;
      slaveName = m_master.getSlaveName(i);
    }
    // The modes are compared as numbers, and the largest one stands for the whole group.
    safety = std::max<std::uint32_t>(safety, wd->getSafetyMode());
  }
  m_data->setDriveSLSOperationMode(static_cast<data::DriveSafetyOperationMode>(safety));
  m_data->setActualPos(actual.data());
  // The take-up replaces the actual positions stored just above with the set-points of the axes,
  // so this block has to follow that store.
  if (m_master.hasNewSlaves()) {
    takeUpSlavePositions();
    // During a reset the reset takes the axes up when it ends.
    if (!m_master.resetActive()) {
      (void)activateDummy();
    }
  }
  // The error of one axis becomes that of the kinematics. setErrLevel is called last because it
  // may release the axes and disable the group, and the diagnosis should be on its way by then.
  if (static_cast<int>(slaveLevel) > static_cast<int>(getErrLevel()->load())) {
    MOV_TRACE_MSG("Copy error level from axis %s to kinematics %s; Set error level to %s", slaveName.c_str(),
                  m_name.c_str(), errLevelToString(slaveLevel));
    m_dia.setNewDiag(0x090F0052, 0x0C560253, getObjectURI().c_str(), __FILE__, __func__, __LINE__,
                     "Kinematics axis %s got an error (%s)", slaveName.c_str(), errLevelToString(slaveLevel));
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    setErrLevel(slaveLevel, false);
  }
  // Passed on after the level has been raised, so the axes learn of the error in the same cycle.
  m_master.setMasterState(getErrLevel()->load());
  return Obj::determineState();
}

// The scope object measures up to the return, so publishing the positions and copying the state
// are part of the measured time.
MotionResult ObjKin::execute() {
  const ObjTimingScope timed(m_sysCfg, getTiming());
  const MotionResult r = Obj::execute();
  // Whatever the commands wrote this cycle, the axes run after us.
  publishSlaveCmdPos();
  m_data->setPLCOpenState(static_cast<statemachine::PlcOpenStateGroup>(getGroupState()));
  return r;
}

// The order of the tests decides. A reset goes first, so neither the command type nor an error
// level nor a full buffer can hold it back. Then commands of another kind are refused, and those
// with a slot leave for the additional execution, which takes no place in the buffer.
MotionResult ObjKin::addCommand(const dia::CmdSourceInfo& source, cmd::ICmd* command, std::uint64_t& cmdId) {
  if (command == nullptr) {
    return Obj::addCommand(source, command, cmdId);
  }
  if (command->isResetCmd()) {
    return addCommandReset(source, command, cmdId);
  }
  if (command->toIKinCmd() == nullptr) {
    return 0xF0140003;
  }
  if (command->getCmdSlotID() != cmd::CMD_NO_SLOT_ID) {
    return addAdditionalCommand(source, command, cmdId);
  }
  // The command that would fill the buffer to its maximum is refused.
  const std::uint64_t max = cmdBufferMax();
  // With a maximum of 10, a command is taken while 8 are waiting, as 9 is below 10, and refused
  // while 9 are waiting. With an error level set the base is asked regardless of the count, so the
  // caller hears of the error and not of a full buffer.
  if (getNumberOfPrepBufferCmds() + 1 < max || getErrLevel()->load() != ErrLevel::UNDEFINED) {
    return Obj::addCommand(source, command, cmdId);
  }
  MOV_TRACE_WARN(
      "addCommand failed with ERR_MAX_COMMANDS_EXCEEDED, because preparation buffer is full (max size configured to: "
      "%u).",
      static_cast<unsigned>(max));
  return 0xF014000F;
}

// A configured size of 0 stands for the default and not for a buffer without room.
std::uint64_t ObjKin::cmdBufferMax() const {
  const std::uint64_t max = m_cfg.getFlatItems().getItem<std::uint64_t>(cfg::KinCfgFlatItemsEnum::CMD_BUFFER_SIZE);
  return max != 0 ? max : KIN_MAX_PREP_CMDS;
}

// The limit is two thirds of the buffer, rounded down: for a maximum of 100 it is 66, so a count
// of 66 gives false and 67 gives true. The diagnosis then names 150 as required, one and a half
// times the present size. Nothing is resized here.
bool ObjKin::testLookaheadThreshold(std::size_t count) {
  const std::uint64_t max = cmdBufferMax();
  const std::uint64_t limit = max * 2 / 3;
  if (count <= limit) {
    return false;
  }
  MOV_TRACE_MSG("lookahead threshold %lu < consumption %lu", static_cast<unsigned long>(limit),
                static_cast<unsigned long>(count));
  cmd::ICmdFrame* active = getActiveCommand();
  // Without an active command the diagnosis goes out with an empty source, as there is no frame to
  // ask.
  const dia::CmdSourceInfoInternal source = active != nullptr ? active->getSourceInfo() : dia::CmdSourceInfoInternal{};
  m_dia.setNewDiag(0x090E0003, 0x0C56010B, source, __FILE__, __func__, __LINE__, "available: %lu required: %lu",
                   static_cast<unsigned long>(max), static_cast<unsigned long>(max + max / 2));
  m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
  return true;
}

// Puts the reset directly into execution, past the preparation buffer. prepareInstantCmd leaves a
// frame on the command; if the buffer refuses it, the frame still belongs to this method.
MotionResult ObjKin::addCommandReset(const dia::CmdSourceInfo& source, cmd::ICmd* command, std::uint64_t& cmdId) {
  const MotionResult p = prepareInstantCmd(source, command, "reset", false);
  if (p != OK) {
    return p;
  }
  cmd::ICmdFrame* frame = command->getFrame();
  const cmd::CmdResult r = Obj::getCmdBuffer()->addCommandToExecutionWithFrame(command, frame, false);
  if (r != cmd::CMD_STS_OK) {
    MOV_TRACE_ERR("addCommandToExecution() failed!");
    m_dia.setNewDiag(kMainKin, 0x0C5701A1, source, __FILE__, __func__, __LINE__, "add command reset, error: 0x%x", r);
    // Detached before it is deleted, or the command, which goes back to the caller, would keep a
    // dangling pointer.
    command->setFrame(nullptr);
    delete frame;
    return FAIL;
  }
  cmdId = frame->getId();
  return OK;
}

// Relies on addCommand having checked that the command is a kinematics command, as toIKinCmd is
// used here without a null test. Four types may run beside the primary command, and others are
// refused before a frame is made, so nothing has to be undone for them.
MotionResult ObjKin::addAdditionalCommand(const dia::CmdSourceInfo& source, cmd::ICmd* command,
                                          std::uint64_t& cmdId) {
  const char* name = nullptr;
  switch (static_cast<std::uint32_t>(command->toIKinCmd()->getCmdType())) {
    case 7:
      name = "abort";
      break;
    case 10:
      name = "interrupt";
      break;
    case 11:
      name = "continue";
      break;
    case 14:
      name = command->getCmdName();
      break;
    default:
      return 0xF014000C;
  }
  const MotionResult p = prepareInstantCmd(source, command, name, true);
  if (p != OK) {
    return p;
  }
  cmd::ICmdFrame* frame = command->getFrame();
  // Unlike in the reset case, a refusal is handed to the common error handling together with the
  // result, and the frame is not touched here afterwards.
  const cmd::CmdResult r = Obj::getCmdBuffer()->addCommandToAdditionalExecution(command->getCmdSlotID(), command, frame);
  if (r != cmd::CMD_STS_OK) {
    (void)errorHandlingAddCmdToAdditionalExecution(command, r);
    return FAIL;
  }
  cmdId = frame->getId();
  return OK;
}

// Prepares a command for immediate take-over through the triple slot. Error level and group state
// are tested before anything is registered or allocated, so these refusals leave the command as it
// came. An error level blocks all types here, and the text tells whether the group is still
// slowing down or already at rest.
MotionResult ObjKin::addCommandNonBuffered(const dia::CmdSourceInfo& source, cmd::ICmd* command,
                                           std::uint64_t& cmdId) {
  if (command == nullptr || command->toIKinCmd() == nullptr) {
    return 0xF0140003;
  }
  if (getErrLevel()->load() != ErrLevel::UNDEFINED) {
    m_dia.setNewDiag(kMainKin, 0x0C570105, source, __FILE__, __func__, __LINE__, "%s",
                     errorReactionFinished() ? "only RESET command allowed in ERRORSTOP state"
                                             : "add command during error reaction (stopping)");
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    return OBJ_ERR_ERROR_STATE;
  }
  // While the group is stopping, type 7 is the one still accepted, the same type
  // addAdditionalCommand calls abort.
  if (getGroupState() == kGroupStopping && static_cast<std::uint32_t>(command->toIKinCmd()->getCmdType()) != 7) {
    m_dia.setNewDiag(kMainKin, 0x0C570100, source, __FILE__, __func__, __LINE__, "cmd: %s, state: STOPPING",
                     command->getCmdName());
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    return OBJ_ERR_ERROR_STATE;
  }
  const MotionResult reg = initAndRegisterCmdToJdh(source, command);
  if (reg != OK) {
    return reg;
  }
  // The frame comes back through the command and not through the result, so both are checked.
  if (::createFrame(command, source, false) != cmd::CMD_STS_OK || command->getFrame() == nullptr) {
    return FAIL;
  }
  cmd::ICmdFrame* frame = command->getFrame();
  // The slot owns the frame and its command once it has taken it: the id is
  // read before.
  const std::uint64_t id = frame->getId();
  const cmd::CmdResult handOver = m_tripleSlot->addNewCommand(frame);
  if (handOver != cmd::CMD_STS_OK) {
    m_dia.setNewDiag(kMainKin, 0x0C570109, source, __FILE__, __func__, __LINE__,
                     "add command to high prio preparation failed, error: %u", handOver);
    // The slot has refused the frame, so it is still ours to delete; the command is detached first
    // and stays with the caller.
    command->setFrame(nullptr);
    delete frame;
    return FAIL;
  }
  cmdId = id;
  return OK;
}

// Preparation in several steps: OBJ_STS_MORE_PENDING says that work is left. A failure also
// returns OK, because it is carried by the error level LIGHT, the preparation error and the
// diagnosis instead of the result.
MotionResult ObjKin::highPrioPrepare() {
  const cmd::CmdResult r = m_tripleSlot->prepare();
  if (!isError(r)) {
    return r == cmd::CMD_STS_IN_WORK ? OBJ_STS_MORE_PENDING : OK;
  }
  setErrLevel(ErrLevel::LIGHT, false);
  setPrepError();
  m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
  return OK;
}

// Moves a command that has been running in a slot to the primary place. The slot number is checked
// before it is used as an index. If the primary execution refuses the frame, the slot keeps it and
// goes on as before.
MotionResult ObjKin::putAdditionalExecCmdIntoPrimaryExecution(std::uint32_t slot) {
  if (slot >= OBJ_ADDITIONAL_SLOTS) {
    MOV_TRACE_ERR("%s: %d", "Slot Id of should less than maximum number of slot", static_cast<int>(OBJ_ADDITIONAL_SLOTS));
    return 0xF014000B;
  }
  cmd::ICmdFrame* frame = getAdditionalFrame(slot);
  cmd::ICmd* command = frame != nullptr ? frame->getCommand() : nullptr;
  if (command == nullptr) {
    MOV_TRACE_ERR("additionalExecutionCmd is nullptr");
    m_dia.setNewDiag(0x090F2015, 0x0C570151, m_internalSource, __FILE__, __func__, __LINE__, "%s", "");
    return 0xF0140008;
  }
  if (Obj::getCmdBuffer()->addCommandToExecutionWithFrame(command, frame, true) != cmd::CMD_STS_OK) {
    MOV_TRACE_ERR("failed to add command from additional execution to primary execution!");
    m_dia.setNewDiag(0x090F2015, 0x0C570150, frame->getSourceInfo(), __FILE__, __func__, __LINE__, "%s", "");
    return FAIL;
  }
  // The frame now belongs to the primary execution; the slot must not run
  // it a second time.
  clearAdditionalSlot(slot);
  (void)takeOverPendingFrame();
  return OK;
}

MotionResult ObjKin::clearAdditionalExecCmds(std::list<cmd::ICmdFrame*>& frames) {
  (void)frames;
  return FAIL;
}

// Clears what commands have left behind: options, interrupt and abort flags, streaming, brake
// limits, overrides and path smoothing. If the base refuses the reset, the flags in the data stay
// as they are, although the command options are already cleared.
MotionResult ObjKin::resetFirstStep() {
  (void)getCmdOptHandler()->resetAllCmdOptions();
  const MotionResult r = Obj::reset();
  if (isError(r)) {
    return r;
  }
  m_data->setInterruptActive(false);
  m_data->setCmdStreaming(false);
  m_data->resetAllIVAJBrakeLimits();
  m_data->getKinSafeAreaData()->reset();
  m_data->setAbortActive(false);
  m_data->getVelOverrideData().reset();
  m_data->getAccOverrideData().reset();
  m_data->setPathSmoothFcnActive(false);
  m_data->setPathSmoothFcnPrepCmds(0);
  return OK;
}

// The dummy takes over before the error level is lowered, so the object is not open for new
// commands while an old one is still active. Extension data follow last and find the kinematics
// already reset.
MotionResult ObjKin::reset() {
  const MotionResult r = resetFirstStep();
  if (isError(r)) {
    return r;
  }
  (void)activateDummy();
  // The qualified call goes past the override in this class, so neither the slave configuration
  // nor the error reaction is touched.
  Obj::setErrLevel(ErrLevel::UNDEFINED, false);
  if (data::IExtData* ext = m_data->getExtData()) {
    ext->reset(this);
  }
  return OK;
}

// The state machine is forced to disabled first, so that the reset starts from there and not from
// the state of an interrupted motion.
MotionResult ObjKin::resetAndDisable() {
  detail::kinStmForceDisabled(m_stm);
  return reset();
}

// A default record replaces the additional data, so a newly activated command does not see values
// of the one before.
void ObjKin::initActivatedCmd() { m_data->setIpoAdditionalData(data::IpoKinAdditionalDataT{}); }

// The three derivatives are cleared together; a leftover acceleration or jerk beside a velocity of
// zero would describe a motion that no longer exists. The position stays.
void ObjKin::clearIpoVel() {
  m_data->setIpoVel(0.0);
  m_data->setIpoAcc(0.0);
  m_data->setIpoJrk(0.0);
}

// Adds the handling of the axes to the level change of the base. A first step up to LIGHT saves
// which axes belong to the group, while a level above that drops the saved list and disables the
// group. eStop has no effect, and the base is given false.
bool ObjKin::setErrLevel(ErrLevel level, bool eStop) {
  (void)eStop;
  const int current = static_cast<int>(getErrLevel()->load());
  const int requested = static_cast<int>(level);
  if (requested == static_cast<int>(ErrLevel::LIGHT) && current < requested) {
    m_master.saveSlaveConfig();
  }
  // The maximum keeps a repeated or lower level from dropping the list again. Going straight to a
  // higher level takes this branch alone, without a save before it.
  if (requested > std::max(current, static_cast<int>(ErrLevel::LIGHT))) {
    m_master.resetSlaveConfig();
    setEnable(false);
  }
  const bool changed = Obj::setErrLevel(level, false);
  // The state machine reacts once per actual change. Returning to UNDEFINED is a change as well,
  // but one that calls for no reaction.
  if (changed && level != ErrLevel::UNDEFINED) {
    (void)detail::kinStmErrorReaction(m_stm);
  }
  return changed;
}

// The reaction has ended once the axes and the kinematics itself are at rest. An axis that the
// object manager cannot find is passed over, and without a manager the velocity of the kinematics
// decides alone.
bool ObjKin::errorReactionFinished() const {
  if (getErrLevel()->load() == ErrLevel::UNDEFINED) return true;
  if (obj_manager::IObjectManager* objects = objectManager()) {
    for (const std::string& name : m_master.getSlaveNames()) {
      IObj* axis = objects->findObject(name.c_str(), ObjectType::Axis);
      if (axis != nullptr && !velAtRest(axis->getIpoVel())) return false;
    }
  }
  return velAtRest(getIpoVel());
}

// Looked up on each call and not cached, so a manager set after construction is found too. The
// result can be null, which errorReactionFinished allows for.
obj_manager::IObjectManager* ObjKin::objectManager() { return motion::jobs::ExtDepMgr::getInstance().getObjectManager(); }

const IObjFactory* ObjKin::objFactory() { return motion::jobs::ExtDepMgr::getInstance().getObjFactory(); }

statemachine::kin::IStateKin* ObjKin::getStm() { return detail::kinStmInterface(m_stm); }

}  // namespace motion::core
