/*
 * Runs one axis through its cycle and defines the mover and encoder variants built on it.
 * determineState works through m_steps, filled by prepareForRunning, to bring in and filter actual
 * values; execute runs the commands and sends the set values to the drive, with m_data as the
 * store between them. addCommand screens commands before they are handed over. A raised error
 * level goes through setErrLevel, which may add the stop command, and reset clears it and starts
 * again from the dummy command. The variants replace the steps, the accepted commands and the
 * reset.
 */
#include "motion/core/obj_axs.h"

#include <cfenv>
#include <cmath>

#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/cmd/axs/axs_cmd_type.h"
#include "motion/core/cmd_buffer/cmd_buffer.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/diagnosis_receiver.h"
#include "motion/core/data_mgr/i_data_provider_mgr.h"
#include "motion/core/gantry/obj_axs_gantry.h"
#include "motion/core/obj_kin.h"
#include "motion/core/data/i_ext_data.h"
#include "motion/core/unit_helper.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/data/obj_rt_inputs.h"
#include "motion/core/system/kernel_objects.h"
#include "obj_timing.h"

// Defined only by test programs (testing/axis_with_factory.h): true gives the
// axis being built the factory in *factory (null: none) instead of the
// library's.
extern "C" bool mov_kernel_axs_cmd_factory_seam(motion::core::cmd::axs::IAxsCmdFactory** factory)
    __attribute__((weak));

namespace motion::core {

namespace {

constexpr MotionResult OK = 0x140000;
constexpr MotionResult IN_WORK = 0x140001;
constexpr MotionResult FAIL = 0xF0140002;
constexpr std::uint32_t kMainAxis = 0x090F2002;
constexpr std::uint32_t kMainDevice = 0x090F2000;
constexpr std::uint32_t kDetailDevice = 0x0C550001;
constexpr std::uint32_t kDetailOutOfMemory = 0x0C560001;
// The count is compared with a plain greater-than, so three invalid telegrams in a row are
// tolerated and the fourth raises the error.
constexpr std::uint32_t kInvalidTelegramsInARow = 3;

// A result is an error when its top four bits are all set: 0xF0140002 is one, while 0x140001
// (IN_WORK) is not.
bool isError(MotionResult r) { return (r & 0xF0000000u) == 0xF0000000u; }

// If several flags are set, only the first match is named, in the order division, invalid,
// overflow. The caller must pass at least one of the three, because the last return does not test
// anything.
const char* fpuText(int flags) {
  if ((flags & FE_DIVBYZERO) != 0) return "division by zero";
  if ((flags & FE_INVALID) != 0) return "invalid number";
  return "overflow";
}

cmd::axs::IAxsCmdFactory* axsCmdFactory() {
  cmd::axs::IAxsCmdFactory* factory = nullptr;
  // A weak function that nobody defines has a null address, so it must be tested before the call.
  // If the function returns true, its factory is used even when that is null; creating the
  // commands then fails in createInternalNonBuffCmds.
  if (mov_kernel_axs_cmd_factory_seam != nullptr && mov_kernel_axs_cmd_factory_seam(&factory)) {
    return factory;
  }
  return system::kernelAxsCmdFactory();
}

}  // namespace

ObjAxs::ObjAxs(const std::string& name, state::IStateMachine* globalState, cfg::IExtCfgMgr* extCfgMgr,
               data::IExtDataMgr* extDataMgr, cmd::IGenericCmdFactory* genericCmdFactory,
               data::IRTInputsMgr* rtInputsMgr, const CapabilityExtMgr* capabilityExtMgr,
               data_mgr::IDataProviderMgr* dataProviderMgr, std::function<void()> onMasterChange)
    : Obj(ObjectType::Axis),
      m_name(name),
      m_cmdFactory(axsCmdFactory()),
      m_cfg(&m_dia, globalState),
      m_data(*getErrLevel()),
      m_stm(this),
      m_adapter(std::make_unique<AxisProfileAdapter>(&m_dia)),
      m_slave(std::move(onMasterChange)),
      m_genericFactory(genericCmdFactory) {
  // Both pointers refer to the same adapter: m_adapter owns it, m_profileAdapter only gives access
  // to its full type. Whoever replaces one must replace the other, as setAxisProfileAdapter does.
  m_profileAdapter = static_cast<AxisProfileAdapter*>(m_adapter.get());
  // The URI comes first, because the inputs are attached and the providers registered under it.
  m_uri = "motion/axs/" + name;
  m_dia.init(name, ObjectType::Axis);
  data::attachRTInputs(rtInputsMgr, getObjectURI(), &m_data);
  if (dataProviderMgr != nullptr) {
    initDataProviders(dataProviderMgr);
  }
  if (extCfgMgr != nullptr) {
    std::unique_ptr<cfg::IExtCfg> ext = extCfgMgr->createExtCfg(this);
    m_cfg.setExtCfg(ext);
  }
  if (extDataMgr != nullptr) {
    std::unique_ptr<data::IExtData> ext = extDataMgr->createExtData(this);
    m_data.setExtData(ext);
  }
  if (capabilityExtMgr != nullptr) {
    m_capabilities.setExternalCallbacks(capabilityExtMgr);
  }
  // The constructor reports failure through m_constructionResult. The first failure stays there
  // and keeps the later creation steps from running.
  if (m_constructionResult == OBJ_OK) {
    m_constructionResult = createInternalNonBuffCmds();
  }
  // A creator without a generic factory has no extension commands to give.
  if (m_constructionResult == OBJ_OK && m_genericFactory != nullptr) {
    m_constructionResult = createExternalNonBuffCmds();
  }
}

ObjAxs::~ObjAxs() {
  // The providers are withdrawn where the axis leaves the system (removal,
  // replacement, a failed creation): by the time the garbage frees it, a new
  // axis may hold its name and providers.
  // The buffer still links the factory's commands: it goes first, then the
  // commands go back to the factory.
  destroyCmdBuffer();
  if (m_genericFactory != nullptr) {
    for (const auto& [type, instance] : m_externalNonBuffCmds) {
      (void)instance;
      m_genericFactory->deAllocateNonBuffCmd(type, *this);
    }
  }
  if (m_cmdFactory != nullptr) {
    for (std::uint32_t type = 0; type < AXS_CMD_TYPE_COUNT; ++type) {
      // A slot is null if its command was never allocated or if its registration failed and the
      // command went back at once. Testing it keeps a command from being returned twice.
      if (m_nonBuffCmds[type] != nullptr) {
        m_cmdFactory->deAllocateNonBuffCmd(type, *this);
      }
    }
  }
}

// The diagnosis is only set here; sending it is left to the caller, as addKinSlaveCommand does.
MotionResult ObjAxs::missingCommand(std::uint32_t type) {
  (void)type;
  m_dia.setNewDiag(kMainAxis, kDetailOutOfMemory, __FILE__, __func__, __LINE__, "%s", "");
  return OBJ_ERR_OUT_OF_MEMORY;
}

MotionResult ObjAxs::createInternalNonBuffCmds() {
  if (m_cmdFactory == nullptr) {
    return missingCommand(AXS_CMD_DUMMY);
  }
  // A command stays in its slot only if it could also be registered. Otherwise it goes back to the
  // factory and the slot is cleared, so that the destructor does not return it a second time.
  auto allocate = [this](std::uint32_t type) -> MotionResult {
    cmd::axs::IAxsCmd* c = m_cmdFactory->allocateNonBuffCmd(type, *this);
    if (c == nullptr || c->toICmd() == nullptr) {
      return missingCommand(type);
    }
    m_nonBuffCmds[type] = c;
    const MotionResult r = initAndRegisterCmdToJdh(m_internalSource, c->toICmd());
    if (r != OBJ_OK) {
      m_cmdFactory->deAllocateNonBuffCmd(type, *this);
      m_nonBuffCmds[type] = nullptr;
    }
    return r;
  };
  // The dummy command comes first because init cannot give the axis a starting frame without it.
  // The loop stops at the first failure, so commands later in the list may be absent.
  MotionResult r = allocate(AXS_CMD_DUMMY);
  for (std::size_t i = 0; r == OBJ_OK && i < NON_BUFFERED_CMDS.size(); ++i) {
    r = allocate(NON_BUFFERED_CMDS[i]);
  }
  // These shortcuts are copied even after a failure and can be null; init tests the dummy command
  // and addEStopCommand tests the stop command before use.
  m_dummyCmd = m_nonBuffCmds[AXS_CMD_DUMMY];
  m_eStopCmd = m_nonBuffCmds[AXS_CMD_ESTOP];
  return r;
}

MotionResult ObjAxs::createExternalNonBuffCmds() {
  cmd::IGenericCmdFactory* factory = m_genericFactory;
  if (factory == nullptr) {
    return FAIL;
  }
  std::vector<cmd::CmdTypeID> types = factory->getAllCmdsByBufferedType(cmd::IGenericCmdFactory::CmdRegNonBuffered);
  const std::vector<cmd::CmdTypeID> both =
      factory->getAllCmdsByBufferedType(cmd::IGenericCmdFactory::CmdRegBufferedAndNonBuffered);
  // Types registered for both kinds of use need a non-buffered instance as well, so the two lists
  // are worked through as one.
  types.insert(types.end(), both.begin(), both.end());
  for (const cmd::CmdTypeID& type : types) {
    if (type.kind != ObjectType::Axis) {
      continue;  // extensions' kinematics commands are always buffered
    }
    cmd::ICmd* c = factory->allocateNonBuffCmd(type, *this);
    if (c == nullptr) {
      m_dia.setNewDiag(kMainAxis, kDetailOutOfMemory, __FILE__, __func__, __LINE__, "%s", "");
      return OBJ_ERR_OUT_OF_MEMORY;
    }
    // Only a registered command enters m_externalNonBuffCmds. One that fails is given back right
    // here, since the destructor returns only what is in that map.
    const MotionResult r = initAndRegisterCmdToJdh(m_internalSource, c);
    if (r != OBJ_OK) {
      factory->deAllocateNonBuffCmd(type, *this);
      return r;
    }
    m_externalNonBuffCmds.emplace(type, c);
  }
  return OBJ_OK;
}

MotionResult ObjAxs::init(std::function<void()> gcTrigger, cfg::RTDataMgr* rtDataMgr, cfg::SysCfgFlatItems* sysCfg,
                          cmd::IGenericCmdOptionFactory* optFactory) {
  const MotionResult r = Obj::init(std::move(gcTrigger), rtDataMgr, sysCfg, optFactory);
  if (r != OBJ_OK) {
    return r;
  }
  // A failure here is traced but does not end the initialisation.
  if (!m_cfg.getRTData().init(this, rtDataMgr)) {
    MOV_TRACE_ERR("Failed to init RT data cfg for axis %s", m_name.c_str());
  }
  // Without its dummy command (its creation already reported it) the axis
  // has no frame to start from.
  if (m_dummyCmd == nullptr) {
    return OBJ_ERR_OUT_OF_MEMORY;
  }
  cmd::ICmdFrame* frame = nullptr;
  // The dummy command is handed over, its frame is taken over at once and then marked DONE. The
  // axis thus starts with a frame in place and no work left in it.
  const cmd::CmdResult handed = handOverNonBuffered(m_internalSource, m_dummyCmd->toICmd(), frame);
  if (handed != cmd::CMD_STS_OK || frame == nullptr) {
    return handed != cmd::CMD_STS_OK ? handed : FAIL;
  }
  (void)takeOverPendingFrame();
  frame->setCmdState(cmd::CmdState::DONE);
  return OBJ_OK;
}

MotionResult ObjAxs::prepareForRunning() {
  // Extrapolation has to be set up before the step list is built, because the list asks
  // extrapolationActive(). If the filter fails, the list is not rebuilt and the base class is not
  // prepared.
  initExtrapolation();
  const MotionResult f = initializeATDataFilter();
  if (f != OK) {
    MOV_TRACE_ERR("Can't initialize filter");
    return f;
  }
  initializeDetermineStateSteps();
  return Obj::prepareForRunning();
}

void ObjAxs::initializeDetermineStateSteps() {
  // The order of the entries is the order of execution; the number beside each step is just an
  // identifier that determineState ignores. Without a profile and with all optional parts off, the
  // list is 1, 3, 7, 5. Clearing it first lets the method run again without doubling the steps.
  m_steps.clear();
  const bool profile = m_adapter->getProfile() != nullptr;
  // With a profile, actual values come from the drive and are filtered. Without one there is no
  // telegram to read, so the set values stand in for the measured ones and are copied on
  // unfiltered.
  if (profile) {
    m_steps.emplace_back(0, &ObjAxs::readATData);
    m_steps.emplace_back(2, &ObjAxs::filterActData);
  } else {
    m_steps.emplace_back(1, &ObjAxs::copyIpoValuesToActualValues);
    m_steps.emplace_back(3, &ObjAxs::copyActualValuesToFilteredValues);
  }
  if (extrapolationActive()) {
    m_steps.emplace_back(4, &ObjAxs::extrapolateActualValues);
  }
  // If the adaptation is off, mode 0 is written once here, and since no step is added, the cycle
  // does not change it afterwards.
  if (m_cfg.getEnabledForAdaptToDriveSLS()) {
    m_steps.emplace_back(6, &ObjAxs::readAndCopySafeOpMode);
  } else {
    (void)m_data.setDriveSLSOperationMode(static_cast<data::DriveSafetyOperationMode>(0));
  }
  m_steps.emplace_back(7, static_cast<Step>(&ObjAxs::deviceFollowsControlValues));
  // This step must follow the ones that write the actual position, since it passes that position
  // on to the slave side.
  m_steps.emplace_back(5, &ObjAxs::updateMasterData);
  if (m_cfg.getAxsBeltCfg()->getIsBeltAxis()) {
    m_steps.emplace_back(8, &ObjAxs::beltValueOfIpoPos);
  }
  if (m_cfg.getEnabledForMaxValueMonitoring()) {
    m_steps.emplace_back(11, &ObjAxs::updateMaxValues);
  }
}

MotionResult ObjAxs::readAndCopySafeOpMode() {
  data::DriveSafetyOperationMode mode = data::SOM_NORMAL_MODE;
  if (m_adapter->getDriveSafetyOperationMode(mode) == OK) {
    (void)m_data.setDriveSLSOperationMode(mode);
    return OK;
  }
  // Reported once: from SEVERE on the axis stops anyway.
  if (static_cast<int>(getErrLevel()->load()) <= static_cast<int>(ErrLevel::LIGHT)) {
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    setErrLevel(ErrLevel::SEVERE, false);
  }
  // A failed read also returns OK: the error goes through the error level, and the remaining steps
  // of the cycle still run with the mode stored last.
  return OK;
}

MotionResult ObjAxs::updateMaxValues() {
  m_data.updateMaxLimitValues();
  return OK;
}

MotionResult ObjAxs::beltValueOfIpoPos() {
  // The belt value follows the set position here. The encoder puts beltValueOfFilteredPos in its
  // list instead.
  calculateBeltValue(m_data.getIpoPos());
  return OK;
}

MotionResult ObjAxs::beltValueOfFilteredPos() {
  calculateBeltValue(m_data.getFilteredActualPos());
  return OK;
}

// On true the axis owns the adapter and the previous one is destroyed; on false the caller still
// owns the one it passed. The category must be set before the call, because an adapter of the
// wrong kind for it is refused.
bool ObjAxs::setAxisProfileAdapter(IAxisProfileAdapter* adapter) {
  if (adapter == nullptr) {
    MOV_TRACE_ERR("newAdapter is null");
    return false;
  }
  if (adapter->isAxisProfileAdapterMover() != (m_category == cfg::AxsCategory::MOVERAXS)) {
    MOV_TRACE_ERR("One can only assign AxisProfileAdapterMover to mover axes");
    return false;
  }
  m_adapter.reset(adapter);
  // The profile's tables are reached only through the ordinary adapter.
  m_profileAdapter = dynamic_cast<AxisProfileAdapter*>(adapter);
  return true;
}


std::string ObjAxs::getStateString() const {
  return statemachine::toString(const_cast<ObjAxs*>(this)->getStm()->getState());
}

// ---- determine state --------------------------------------------------------

MotionResult ObjAxs::determineState() {
  // An error from a step ends the cycle's determination: later steps, the publishing of master
  // values and the base class call are all skipped. Steps that want the rest to go on must
  // therefore return OK even after raising the error level.
  for (const auto& [id, step] : m_steps) {
    (void)id;
    const MotionResult r = (this->*step)();
    if (isError(r)) {
      return r;
    }
  }
  publishMasterValues();
  return Obj::determineState();
}

MotionResult ObjAxs::copyIpoValuesToActualValues() {
  const data::IpoAxsDataT ipo = m_data.getIpoData();
  // The record is read, changed and written back, so that fields not assigned here keep their
  // contents.
  data::ActualAxsDataT a = m_data.getActualData();
  a.pos = ipo.pos;
  a.vel = ipo.vel;
  a.acc = ipo.acc;
  a.trq = ipo.trq;
  a.distLeft = m_data.getIpoAdditionalData().distToTarget;
  m_data.setActualData(a);
  m_data.setActualPos(a.pos);  // into the history of actual positions
  return OK;
}

MotionResult ObjAxs::copyActualValuesToFilteredValues() {
  data::FilteredActualAxsDataT f;
  f.pos = m_data.getActualPos();
  f.vel = m_data.getActualVel();
  f.acc = m_data.getActualAcc();
  m_data.setFilteredActualData(f);
  return OK;
}


MotionResult ObjAxs::readATData() {
  auto* adapter = m_profileAdapter;
  if (adapter == nullptr || adapter->getProfile() == nullptr) {
    MOV_TRACE_MSG("Job readATData() is called without axis profile!");
    return OK;
  }
  const auto* cyclic = profileCyclic(adapter);
  comm::axisprofile::ActualValuesDevice values{};
  // If the profile offers no read function, r stays negative and the case is treated below like a
  // failed read.
  std::int32_t r = -1;
  if (cyclic != nullptr && cyclic->getActualValuesDevice != nullptr) {
    r = cyclic->getActualValuesDevice(cyclic->handle, &values);
  }
  // A telegram that claims to be valid but carries NaN or infinity is not.
  const bool finite = std::isfinite(values.position) && std::isfinite(values.velocity) && std::isfinite(values.torque);
  const bool valid = values.valid && finite;
  // An invalid telegram changes none of the actual values, so the axis keeps working with the last
  // good ones.
  if (valid) {
    data::ActualAxsDataT a = m_data.getActualData();
    a.pos = values.position;
    a.vel = values.velocity;
    a.trq = values.torque;
    a.distLeft = m_data.getIpoAdditionalData().distToTarget;
    m_data.setActualData(a);
    m_data.setActualPos(a.pos);  // into the history of actual positions
    m_data.setTorqueVelocityLimitStatus(adapter->axisprofileToTorqueVelLimitStatus(
        static_cast<comm::axisprofile::TorqueVelocityLimitStatus>(values.torqueVelocityLimitStatus)));
  }
  // The telegram must be recorded before the count is read, otherwise the decision below would lag
  // one telegram behind.
  m_data.newATTelegram(valid);
  const dia::CmdSourceInfo source{dia::CmdSourceType::KERNEL, profileDeviceAddress(adapter), m_name.c_str()};
  const std::uint32_t inARow = m_data.getCurrentAtTelegramErrorsCnt();
  if (inARow > kInvalidTelegramsInARow) {
    // The exchange lets one report through until reset clears the flag. The drive-error branch
    // below uses the same flag, so whichever cause comes first is the one reported. The error
    // level is requested every time, but the base class ignores a request that is not higher than
    // the current level.
    if (!m_deviceErrorReported.exchange(true)) {
      (void)setDeviceErrorType(cfg::DeviceErrType::DEVICE_FIELDBUS_ERR);
      MOV_TRACE_ERR("Got %u invalid AT telegrams in a row. All %u", inARow, m_data.getAllAtTelegramErrorsCnt());
      MOV_TRACE_ERR("Data valid: %s", values.valid ? "true" : "false");
      m_dia.setNewDiag(kMainDevice, kDetailDevice, source, __FILE__, __func__, __LINE__,
                       "more than %u invalid AT telegrams in a row", kInvalidTelegramsInARow);
      m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    }
    setErrLevel(ErrLevel::SEVERE, true);
  }
  const auto* status = profileStatus(adapter);
  const bool driveError = status != nullptr && status->checkError != nullptr && status->checkError(status->handle);
  if (r < 0 || driveError) {
    if (!m_deviceErrorReported.exchange(true)) {
      // The error type is read anew first, because the diagnosis text below contains it.
      updateDeviceErrorType();
      // The device's own problems name the profile that reported them.
      const std::string profileName = m_cfg.getAxisProfileName();
      const dia::CmdSourceInfo deviceSource{dia::CmdSourceType::KERNEL, profileDeviceAddress(adapter),
                                            profileName.c_str()};
      const std::int32_t code = adapter->getDeviceErrorCode();
      if (r < 0) {
        // If the read itself failed, its result is reported and the drive's own error code is left
        // out of the message.
        m_dia.setNewDiag(kMainDevice, kDetailDevice, deviceSource, __FILE__, __func__, __LINE__,
                         "check device status failed (devResult=0x%x)", static_cast<unsigned>(r));
      } else if (code != -1 && code != 0) {
        m_dia.setNewDiag(kMainDevice, kDetailDevice, deviceSource, __FILE__, __func__, __LINE__,
                         "Device error type: %s, Device error code: %X", cfg::deviceErrTypeName(getDeviceErrorType()),
                         static_cast<unsigned>(code) & 0xFFFFFu);
      } else {
        m_dia.setNewDiag(kMainDevice, 0x0C550004, deviceSource, __FILE__, __func__, __LINE__, "%s",
                         "Device error code cannot be displayed. Please check if it is mapped in the axis profile.");
      }
      m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    }
    setErrLevel(ErrLevel::SEVERE, true);
  } else {
    (void)checkFpu(0x0C56027A);
  }
  return OK;
}

MotionResult ObjAxs::deviceFollowsControlValues() {
  // While the operation mode switches, the drive follows the new mode's
  // values only once the switch is through.
  if (m_data.getCurrentAtTelegramErrorsCnt() != 0 || m_adapter->deviceFollowsControlValues() ||
      m_data.getOpModeSwitchOngoing() || m_notFollowingReported.load()) {
    return OK;
  }
  cmd::ICmdFrame* active = getActiveCommand();
  // The check matters only while the active command demands that the drive follow it. With no
  // active command, or one that does not ask for this, a drive that stays behind is accepted.
  cmd::axs::IAxsCmd* axsCmd =
      active != nullptr && active->getCommand() != nullptr ? active->getCommand()->toIAxsCmd() : nullptr;
  if (axsCmd == nullptr || !axsCmd->deviceHasToFollow()) {
    return OK;
  }
  // Setting the flag before the reaction limits it to one occurrence; reset arms it again.
  m_notFollowingReported.store(true);
  // Reaction 1 only traces, 2 and 3 send a diagnosis under different main numbers, and 4 also
  // raises the level to SEVERE with an immediate stop. An unknown value raises the level too, but
  // returns FAIL, which makes determineState drop the remaining steps.
  switch (m_cfg.getErrHandleCfg()->getReactionDeviceNotFollowing()) {
    case 1:
      MOV_TRACE_MSG("Device does not follow commanded value.");
      return OK;
    case 2:
      m_dia.setNewDiag(0x090A0030, 0x0C57010F, __FILE__, __func__, __LINE__, "%s", "");
      m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
      return OK;
    case 3:
      m_dia.setNewDiag(0x090E0030, 0x0C57010F, __FILE__, __func__, __LINE__, "%s", "");
      m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
      return OK;
    case 4:
      m_dia.setNewDiag(kMainAxis, 0x0C57010F, __FILE__, __func__, __LINE__, "%s", "");
      m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
      setErrLevel(ErrLevel::SEVERE, true);
      return OK;
    default:
      MOV_TRACE_ERR("Invalid reaction 0x0%x configured for device not following commanded value.",
                    m_cfg.getErrHandleCfg()->getReactionDeviceNotFollowing());
      setErrLevel(ErrLevel::SEVERE, true);
      return FAIL;
  }
}

void ObjAxs::initDataProviders(data_mgr::IDataProviderMgr* manager) {
  Obj::initDataProviders(manager);
  if (manager == nullptr) {
    return;
  }
  const std::string& uri = getObjectURI();
  manager->registerProviderFct(uri + "/state/opstate/plcopen", data_mgr::ProviderFctUint64([this](std::uint64_t& v) {
                                 v = static_cast<std::uint64_t>(static_cast<std::int64_t>(getStm()->getState()));
                                 return data_mgr::DPM_OK;
                               }));
  manager->registerProviderFct(uri + "/state/functions/coupling/gantry/state",
                               data_mgr::ProviderFctUint64([this](std::uint64_t& v) {
                                 v = static_cast<std::uint64_t>(
                                     static_cast<std::int64_t>(ObjAxsGantry::getGantryStateInteger(*this)));
                                 return data_mgr::DPM_OK;
                               }));
  manager->registerProviderFct(uri + "/state/values/belt-value",
                               data_mgr::ProviderFctDoubleUnit([this](double& v, Unit& unit) {
                                 // The provider is registered for all axes and decides at each
                                 // read whether there is a belt value to give.
                                 if (!m_cfg.getAxsBeltCfg()->getIsBeltAxis()) return data_mgr::DPM_WRONG_KIND;
                                 v = m_data.getAxisBeltValue();
                                 unit = m_cfg.getAxsBeltCfg()->getLinUnitPartOfBeltConversionFactor();
                                 return data_mgr::DPM_OK;
                               }),
                               false);
}

MotionResult ObjAxs::updateMasterData() {
  // Without a master the slave side writes the fallback record, if any.
  (void)m_slave.writeMasterData2(getErrLevel()->load(), m_data.getActualPos(), m_data.getIpoPos(),
                                 m_data.getDriveSLSOperationMode());
  return OK;
}

namespace {
// The meaning is a zero-based index: 0 is MAIN_AXIS_X and 6 is FREE_AXIS_7. Values from 16 on get
// a fallback text instead of an access past the table.
const char* meaningName(std::uint32_t meaning) {
  static const char* const kNames[] = {"MAIN_AXIS_X",  "MAIN_AXIS_Y",  "MAIN_AXIS_Z",  "MAIN_AXIS_A",
                                       "MAIN_AXIS_B",  "MAIN_AXIS_C",  "FREE_AXIS_7",  "FREE_AXIS_8",
                                       "FREE_AXIS_9",  "FREE_AXIS_10", "FREE_AXIS_11", "FREE_AXIS_12",
                                       "FREE_AXIS_13", "FREE_AXIS_14", "FREE_AXIS_15", "FREE_AXIS_16"};
  return meaning < 16 ? kNames[meaning] : "MEANING_NOT_DEFINED";
}
}  // namespace

MotionResult ObjAxs::addToKinMaster(IObjKin* kin, const std::string& axisName, const std::string& kinName,
                                    bool add) {
  IObj* master = kin != nullptr ? kin->toIObj() : nullptr;
  cfg::IKinCfg* kinCfg = kin != nullptr ? kin->getKinCfg() : nullptr;
  if (master == nullptr || kinCfg == nullptr) {
    return AXS_ERR_NO_MASTER;
  }
  // An axis that already has a master, of whatever kind, must be released before a kinematics can
  // take it.
  if (m_slave.hasMaster()) {
    MOV_TRACE_ERR("Cannot assign axis %s to master %s because it has already another master", axisName.c_str(),
                  kinName.c_str());
    m_dia.setNewDiag(0x090F2005, 0x0C550130, __FILE__, __func__, __LINE__,
                     "Cannot assign axis %s to master %s because it has already another master", axisName.c_str(),
                     kinName.c_str());
    return 0xF0140004;
  }
  // The kinematics lists its axes under the names the caller gives.
  const auto meaning = kinCfg->getKinAxsMeaning(axisName);
  const auto dir = kinCfg->getKinAxsDir(axisName);
  // Both the meaning and the direction must be configured for this name. The test also guards the
  // dereferences below.
  if (!meaning || !dir) {
    m_dia.setNewDiag(0x090F2003, 0x0C550112, __FILE__, __func__, __LINE__, "axis: %s, master: %s", axisName.c_str(),
                     kinName.c_str());
    return 0xF0140009;
  }
  const MotionResult r = m_slave.attachToKinMaster(master->getMaster(), axisName, kinName, *meaning,
                                                   static_cast<std::int32_t>(*dir),
                                                   m_cfg.getAxisType(), add);
  if (isError(r)) {
    m_dia.setNewDiag(0x090F2003, r == 0xF0140005 ? 0x0C550113 : 0x0C550114, __FILE__, __func__, __LINE__,
                     "axis: %s, master: %s, meaning: %s", axisName.c_str(), kinName.c_str(),
                     meaningName(*meaning));
    return r;
  }
  // With add set, attaching is followed at once by the slave command. Otherwise the caller has to
  // issue addKinSlaveCommand itself.
  if (add) {
    return addKinSlaveCommand();
  }
  return OK;
}

MotionResult ObjAxs::addKinSlaveCommand() {
  if (!m_slave.hasMaster()) {
    return AXS_ERR_NO_MASTER;
  }
  cmd::axs::IAxsCmd* slaveCmd = m_nonBuffCmds[32];
  std::uint64_t id = 0;
  // If slot 32 is empty, missingCommand prepares the diagnosis, and the shared failure branch
  // below sends it. The caller sees FAIL in either case, not the detailed result.
  const MotionResult r = slaveCmd != nullptr ? addCommand(m_internalSource, slaveCmd->toICmd(), id)
                                             : missingCommand(32);
  if (r != OK) {
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    return FAIL;
  }
  return OK;
}

MotionResult ObjAxs::removeFromKinMaster() {
  MOV_TRACE_MSG("Axis: %s; Remove axis from kin-master.", m_name.c_str());
  const MotionResult r = m_slave.removeKinMaster();
  // The set velocity, acceleration and jerk are cleared whatever the removal returned, so no
  // motion imposed by the former master remains in the set values. The removal's own result is
  // still what the caller gets.
  m_data.resetIpoPosAtDerivatives();
  m_data.setIpoVel(0.0);
  m_data.setIpoAcc(0.0);
  m_data.setIpoJrk(0.0);
  return r;
}

// ---- execute ------------------------------------------------------------------

bool ObjAxs::checkFpu(std::uint32_t detailed) {
  const int flags = std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
  if (flags == 0) {
    return false;
  }
  // Without the clearing, the same old exception would be found again by every later check.
  std::feclearexcept(FE_ALL_EXCEPT);
  if (static_cast<int>(getErrLevel()->load()) < static_cast<int>(ErrLevel::SEVERE)) {
    m_dia.setNewDiag(kMainAxis, detailed, __FILE__, __func__, __LINE__, "Error: %s", fpuText(flags));
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    setErrLevel(ErrLevel::SEVERE, false);
  }
  return true;
}

// A reused non-buffered command keeps its flags from its last run: it must
// start afresh each time it becomes the active command.
void ObjAxs::initActivatedCmd() {
  // The new command starts its own distances and times from nothing.
  m_data.setIpoAdditionalData(data::IpoAxsAdditionalDataT{});
  cmd::ICmdFrame* active = getActiveCommand();
  cmd::ICmd* command = active != nullptr ? active->getCommand() : nullptr;
  cmd::axs::IAxsCmd* axsCmd = command != nullptr ? command->toIAxsCmd() : nullptr;
  if (axsCmd != nullptr) {
    (void)axsCmd->resetCmdState();  // a buffered command ignores it
  }
}

MotionResult ObjAxs::execute() {
  const ObjTimingScope timed(m_sysCfg, getTiming());
  const MotionResult r = Obj::execute();
  // IN_WORK is a normal result: the command continues in later cycles and its values still have to
  // go out in this one. With any other result the method returns before anything is sent or
  // published.
  if (r != OK && r != IN_WORK) {
    return r;
  }
  collectRTCSData();
  // The copy is taken after the base class has run, so it holds the set values as the command left
  // them.
  const data::IpoAxsDataT ipo = m_data.getIpoData();
  auto* adapter = m_profileAdapter;
  if (adapter != nullptr && adapter->getProfile() != nullptr) {
    const auto* cyclic = profileCyclic(adapter);
    if (cyclic != nullptr && cyclic->setCommandValuesDevice != nullptr) {
      comm::axisprofile::CommandValuesDevice values{ipo.pos, ipo.vel, ipo.trq, m_data.getTrqVelLimitPos(),
                                                    m_data.getTrqVelLimitNeg()};
      (void)cyclic->setCommandValuesDevice(cyclic->handle, values);
    }
  }
  publishMasterValues();
  m_posLog.addPosToLog(ipo.pos);
  (void)checkFpu(0x0C560279);
  // The position is checked only while no error level is set. Once there is one, an axis that is
  // stopping can finish its cycle without this check making it fail.
  if (getErrLevel()->load() == ErrLevel::UNDEFINED && !checkIpoPosition()) {
    return FAIL;
  }
  (void)checkFpu(0x0C560278);
  return OK;
}

// ---- commands -----------------------------------------------------------------

MotionResult ObjAxs::addCommand(const dia::CmdSourceInfo& source, cmd::ICmd* command, std::uint64_t& cmdId) {
  // The answer to a null command is left to the base class; everything below may dereference the
  // pointer.
  if (command == nullptr) {
    return Obj::addCommand(source, command, cmdId);
  }
  if (!ObjAxsGantry::cmdAllowed(*this, source, *command)) {
    setErrLevel(ErrLevel::LIGHT, false);
    return OBJ_ERR_ERROR_STATE;
  }
  cmd::axs::IAxsCmd* axsCmd = command->toIAxsCmd();
  if (command->isBuffered()) {
    if (axsCmd == nullptr) {
      return AXS_ERR_NO_AXS_CMD;
    }
    // A buffered command with a slot goes to the additional execution and so does not count
    // against the limit of the preparation buffer below.
    if (command->getCmdSlotID() != cmd::CMD_NO_SLOT_ID) {
      return addAdditionalCommand(source, command, cmdId);
    }
    // The limit applies only while no error level is set. With a level set, the command is passed
    // to the base class even if the buffer is full.
    if (getNumberOfPrepBufferCmds() < AXS_MAX_PREP_CMDS || getErrLevel()->load() != ErrLevel::UNDEFINED) {
      return Obj::addCommand(source, command, cmdId);
    }
    MOV_TRACE_ERR(
        "addCommand failed with ERR_MAX_COMMANDS_EXCEEDED, because preparation buffer is full (max size: %u).",
        static_cast<unsigned>(AXS_MAX_PREP_CMDS));
    return AXS_ERR_MAX_COMMANDS;
  }
  const std::uint32_t type = axsCmd != nullptr ? axsCmd->getCmdType() : 0;
  cmd::ICmdFrame* active = getActiveCommand();
  // While a reset command is active and not DONE, only the dummy and the stop command get through,
  // so nothing else can interfere with the reset.
  if (active != nullptr && active->getCommand() != nullptr && active->getCommand()->isResetCmd() &&
      active->getCmdState() != cmd::CmdState::DONE && type != AXS_CMD_DUMMY && type != AXS_CMD_ESTOP) {
    m_dia.setNewDiag(kMainAxis, 0x0C570106, source, __FILE__, __func__, __LINE__,
                     "add command during reset is not allowed, newCmd: %s", command->getCmdName());
    return OBJ_ERR_ERROR_STATE;
  }
  // With an error level set, the stop command always passes this test, and a reset command passes
  // once the error reaction has finished. For example, at SEVERE with the axis still moving even a
  // reset is refused; at rest it is accepted, while a positioning command is still turned down.
  if (type != AXS_CMD_ESTOP && getErrLevel()->load() != ErrLevel::UNDEFINED &&
      !(command->isResetCmd() && errorReactionFinished())) {
    const char* unitText = "";
    double vel = std::fabs(m_data.getIpoVel());
    (void)UnitHelper::convertFromSI(UnitValueType::VELOCITY, m_cfg.getUnitCfg()->getCfg(), unitText, vel);
    m_dia.setNewDiag(kMainAxis, 0x0C570105, source, __FILE__, __func__, __LINE__, "%s, newCmd: %s, vel: %0.5f %s",
                     errorReactionFinished() ? "only RESET command allowed in ERRORSTOP state"
                                             : "add command during error reaction (stopping)",
                     command->getCmdName(), std::fabs(vel), unitText);
    return OBJ_ERR_ERROR_STATE;
  }
  // A refusal by the command itself raises the level to LIGHT. In torque mode setErrLevel turns
  // that into SEVERE, so a refused command then also stops the axis if it has no master or a SYNC
  // master.
  const cmd::CmdResult allowed = command->isAllowed();
  if (allowed != cmd::CMD_STS_OK) {
    m_dia.setCmdSourceInfo(source.type, source.name, source.number);
    setErrLevel(ErrLevel::LIGHT, false);
    return allowed == cmd::CMD_ERR_OUT_OF_MEMORY ? OBJ_ERR_OUT_OF_MEMORY : FAIL;
  }
  cmd::ICmdFrame* frame = nullptr;
  // handOverNonBuffered supplies the frame, and the caller's id is taken from it. Both a failed
  // handover and a missing frame are treated as CRITICAL, and cmdId stays unwritten.
  if (handOverNonBuffered(source, command, frame) != cmd::CMD_STS_OK) {
    m_dia.setNewDiag(kMainAxis, kDetailOutOfMemory, source, __FILE__, __func__, __LINE__, "out of memory");
    setErrLevel(ErrLevel::CRITICAL, false);
    return OBJ_ERR_OUT_OF_MEMORY;
  }
  if (frame == nullptr) {
    MOV_TRACE_ERR("ObjAxs::addCommand() --> non buffered command without frame!");
    m_dia.setNewDiag(kMainAxis, 0x0C570108, source, __FILE__, __func__, __LINE__, "non buffered command without frame");
    setErrLevel(ErrLevel::CRITICAL, false);
    return FAIL;
  }
  cmdId = frame->getId();
  return OK;
}

MotionResult ObjAxs::addAdditionalCommand(const dia::CmdSourceInfo& source, cmd::ICmd* command, std::uint64_t& cmdId) {
  // The caller has already made sure that this is an axis command, so the pointer is not tested
  // here.
  const std::uint32_t type = command->toIAxsCmd()->getCmdType();
  const char* name = nullptr;
  // Only these five types may take this path; any other command with a slot is refused before it
  // is prepared. The name is what prepareInstantCmd receives for the command.
  switch (type) {
    case 13:
      name = "interrupt";
      break;
    case 14:
      name = "continue";
      break;
    case 16:
      name = "probe";
      break;
    case 17:
      name = "probeabort";
      break;
    case 35:
      name = command->getCmdName();
      break;
    default:
      return AXS_ERR_NOT_ADDITIONAL;
  }
  const MotionResult p = prepareInstantCmd(source, command, name, true);
  if (p != OK) {
    return p;
  }
  // The frame is fetched only after the preparation has succeeded, and its id is handed to the
  // caller only after the command was accepted.
  cmd::ICmdFrame* frame = command->getFrame();
  const cmd::CmdResult r = getCmdBuffer()->addCommandToAdditionalExecution(command->getCmdSlotID(), command, frame);
  if (r != cmd::CMD_STS_OK) {
    (void)errorHandlingAddCmdToAdditionalExecution(command, r);
    return FAIL;
  }
  cmdId = frame->getId();
  return OK;
}

MotionResult ObjAxs::addEStopCommand(bool activate) {
  if (m_eStopCmd == nullptr) {
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    return OBJ_ERR_OUT_OF_MEMORY;
  }
  std::uint64_t id = 0;
  // addCommand may raise the error level itself and so come back to this method through
  // setErrLevel. The nesting ends because a level that is not higher than the current one is
  // refused there.
  const MotionResult r = addCommand(m_internalSource, m_eStopCmd->toICmd(), id);
  if (r != OK) {
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    return r;
  }
  // With activate set, the pending frame is taken over right away instead of being left pending.
  if (activate) {
    (void)takeOverPendingFrame();
  }
  return OK;
}

bool ObjAxs::setErrLevel(ErrLevel level, bool eStop) {
  // The base class decides first. If the level was not raised, nothing below runs, so repeated
  // reports of the same level do not add another stop command.
  if (!Obj::setErrLevel(level, false)) {
    return false;
  }
  // In torque mode a light error is not left at LIGHT: the method calls itself once with SEVERE,
  // and that inner call adds the stop command, though without taking it over immediately.
  if (level == ErrLevel::LIGHT && m_adapter->getMotionOperationMode() == OPMODE_TORQUE) {
    MOV_TRACE_MSG("ObjAxs:: increase ERROR_LEVEL to SEVERE due to TorqueMode");
    return setErrLevel(ErrLevel::SEVERE, false);
  }
  if (level == ErrLevel::UNDEFINED) {
    return true;
  }
  // An axis without a master, or with a SYNC master, stops itself. Gantry and kinematics slaves
  // get no stop command of their own here. LIGHT adds none either and only leads to the state
  // machine's reaction below.
  if (level == ErrLevel::SEVERE || level == ErrLevel::CRITICAL) {
    if (!m_slave.hasMaster() || m_slave.getMasterType() == ObjSlave::SYNC) {
      (void)addEStopCommand(eStop);
    }
  }
  (void)m_stm.iErrorReaction();
  return true;
}

bool ObjAxs::errorReactionFinished() const {
  // Rest is judged by the set velocity, not the measured one. Without an error level there is no
  // reaction to wait for, so the answer is true.
  return getErrLevel()->load() == ErrLevel::UNDEFINED || velAtRest(m_data.getIpoVel());
}

bool ObjAxs::setDeviceErrorType(cfg::DeviceErrType type) {
  cfg::DeviceErrType current = m_devErrType.load();
  // The enumerators are ordered, and a smaller one cannot replace a larger one; an equal one is
  // stored again. The value is kept twice, here and in m_data, so both must be written together.
  if (type < current) {
    MOV_TRACE_MSG("Axis: %s; Device error type can't set to %s, current %s.", m_name.c_str(),
                  cfg::deviceErrTypeName(type), cfg::deviceErrTypeName(current));
    return false;
  }
  m_devErrType.store(type);
  m_data.setDevErrType(type);
  MOV_TRACE_MSG("Axis: %s; Device error type set to %s.", m_name.c_str(), cfg::deviceErrTypeName(type));
  return true;
}

void ObjAxs::updateDeviceErrorType() {
  // Written directly, because setDeviceErrorType refuses to go back to a smaller value. From this
  // starting point it can take over the drive's present type even if that is smaller than the one
  // before.
  m_devErrType.store(cfg::DeviceErrType::NO_DEVICE_ERR_INFO);
  m_data.setDevErrType(cfg::DeviceErrType::NO_DEVICE_ERR_INFO);
  const auto* d = m_profileAdapter != nullptr ? profileDiagMsg(m_profileAdapter) : nullptr;
  if (d != nullptr && d->getErrorType != nullptr) {
    (void)setDeviceErrorType(static_cast<comm::axisprofile::AxisProfileDeviceErrorType>(d->getErrorType(d->handle)));
  }
}

bool ObjAxs::setDeviceErrorType(comm::axisprofile::AxisProfileDeviceErrorType type) {
  // The profile's number is carried over unchanged, so both enumerations must give the same number
  // the same meaning.
  return setDeviceErrorType(static_cast<cfg::DeviceErrType>(static_cast<std::int32_t>(type)));
}

MotionResult ObjAxs::reset() {
  // This comes before any change, so a refused reset leaves the axis as it was.
  if (dia::PendingDiaHelper::isF6ErrorActive()) {
    return AXS_ERR_F6_PENDING;
  }
  // From here on the once-only reports can appear again. The telegram recorded as valid keeps a
  // run of invalid ones from carrying over the reset.
  m_notFollowingReported.store(false);
  m_deviceErrorReported.store(false);
  m_data.newATTelegram(true);
  using statemachine::PlcOpenStateAxis;
  if (m_adapter->getPowerMode() == APR_POWER_ON) {
    // A result that is neither OK nor an error, such as IN_WORK, is returned unchanged, so that
    // the caller can tell a reset still in progress from one that failed. In both cases the method
    // leaves before the error level is cleared.
    MotionResult r = m_adapter->checkAndSetPowerMode(APR_POWER_ON);
    if (r != OK) {
      return isError(r) ? OBJ_ERR_ERROR_STATE : r;
    }
    bool halt = false;
    r = m_adapter->getDriveHaltMode(halt);
    if (r != OK) {
      return isError(r) ? OBJ_ERR_ERROR_STATE : r;
    }
    // A powered axis whose drive is in halt comes out of the reset as STOPPED, not as STANDSTILL.
    m_stm.setState(halt ? PlcOpenStateAxis::STOPPED : PlcOpenStateAxis::STANDSTILL);
  } else {
    const MotionResult r = m_adapter->checkAndSetPowerMode(APR_POWER_OFF);
    if (r != OK) {
      return isError(r) ? OBJ_ERR_ERROR_STATE : r;
    }
    m_stm.setState(PlcOpenStateAxis::DISABLED);
  }
  (void)getCmdOptHandler()->resetAllCmdOptions();
  // The old level has to be saved before it is cleared, since the decision about the gantry slaves
  // further down depends on it.
  const ErrLevel remembered = getErrLevel()->load();
  Obj::setErrLevel(ErrLevel::UNDEFINED, false);
  updateDeviceErrorType();
  // The axis leaves its master before the dummy command is added, so that it starts afresh on its
  // own. Each kind of master has its own way of release, and a failure in it does not end the
  // reset.
  switch (m_slave.getMasterType()) {
    case ObjSlave::GANTRY:
      (void)removeFromGantryMaster();
      break;
    case ObjSlave::SYNC:
      (void)removeFromAllSyncMasters();
      break;
    case ObjSlave::KINEMATICS:
      (void)removeFromKinMaster();
      break;
    case ObjSlave::NONE:
      break;
  }
  const MotionResult d = addDummyCommand();
  if (d != OK) {
    return d;
  }
  // A master that had only a light error takes its gantry slaves back.
  if (remembered == ErrLevel::LIGHT && m_data.getSyncSlavesCnt() > 0) {
    for (const auto& element : m_data.getRestoreGantrySlaveCallbacks()) {
      if (element.callback && !element.callback(this, m_name.c_str())) {
        MOV_TRACE_ERR("Gantry callback returned error in reset of axis %s", m_name.c_str());
        return FAIL;
      }
    }
  }
  m_data.setInterruptActive(false);
  m_data.setSyncMotionState(0);
  (void)m_cfg.setIndepMoveAllowed(false);
  m_data.getVelOverrideData().reset();
  m_data.getAccOverrideData().reset();
  m_lastBeltPos.store(m_data.getIpoPos(), std::memory_order_relaxed);
  if (data::IExtData* ext = m_data.getExtData()) {
    ext->reset(this);
  }
  // The base class comes last and supplies the final result, so any earlier return leaves its part
  // undone.
  return Obj::reset();
}

// The dummy command goes straight to handOverNonBuffered and so avoids the checks in addCommand,
// which would refuse it while an error level is set.
MotionResult ObjAxs::addDummyCommand() {
  cmd::ICmdFrame* frame = nullptr;
  const cmd::CmdResult handed = m_dummyCmd != nullptr
                                    ? handOverNonBuffered(m_internalSource, m_dummyCmd->toICmd(), frame)
                                    : OBJ_ERR_OUT_OF_MEMORY;
  if (handed != cmd::CMD_STS_OK) {
    MOV_TRACE_ERR("Cannot add dummy command in reset of axis %s", m_name.c_str());
    return handed;
  }
  return OK;
}

}  // namespace motion::core

// ---- mover ----------------------------------------------------------------------

namespace motion::core {

ObjAxsMover::ObjAxsMover(const std::string& name, state::IStateMachine* globalState, cfg::IExtCfgMgr* extCfgMgr,
                         data::IExtDataMgr* extDataMgr, cmd::IGenericCmdFactory* genericCmdFactory,
                         data::IRTInputsMgr* rtInputsMgr, const CapabilityExtMgr* capabilityExtMgr,
                         data_mgr::IDataProviderMgr* dataProviderMgr, std::function<void()> onMasterChange)
    : ObjAxs(name, globalState, extCfgMgr, extDataMgr, genericCmdFactory, rtInputsMgr, capabilityExtMgr,
             dataProviderMgr, std::move(onMasterChange)) {
  // The base constructor has already installed an ordinary adapter and the general axis settings;
  // this replaces what is different for a mover.
  initMover();
}

void ObjAxsMover::initMover() {
  // The category has to be set first: setAxisProfileAdapter compares it with the kind of adapter
  // and would refuse the mover adapter while the axis still had another category. Once accepted,
  // the adapter belongs to the axis.
  m_category = cfg::AxsCategory::MOVERAXS;
  (void)setAxisProfileAdapter(new AxisProfileAdapterMover());
  (void)getAxsCfg()->setAxisType(cfg::AXS_TYPE_LINEAR);
}

bool ObjAxsMover::isCmdAllowed(cmd::axs::AxsCmdType type) {
  using cmd::axs::AxsCmdType;
  // The list names what is allowed, so a command type added later stays refused for movers until
  // it is entered here.
  switch (type) {
    case AxsCmdType::AXS_CMD_POS_ABS:
    case AxsCmdType::AXS_CMD_POS_ADD:
    case AxsCmdType::AXS_CMD_POS_REL:
    case AxsCmdType::AXS_CMD_POWER:
    case AxsCmdType::AXS_CMD_RESET:
    case AxsCmdType::AXS_CMD_ABORT:
    case AxsCmdType::AXS_CMD_JOG_ABS:
    case AxsCmdType::AXS_CMD_JOG_REL:
    case AxsCmdType::AXS_CMD_INTERRUPT:
    case AxsCmdType::AXS_CMD_CONTINUE:
    case AxsCmdType::AXS_CMD_PROBE:
    case AxsCmdType::AXS_CMD_PROBE_ABORT:
    case AxsCmdType::AXS_CMD_DUMMY:
    case AxsCmdType::AXS_CMD_E_STOP:
    case AxsCmdType::AXS_CMD_SYNC_SLAVE:
    case AxsCmdType::AXS_CMD_GENERIC_PROXY:
    case AxsCmdType::AXS_CMD_STAND_STILL:
      return true;
    default:
      return false;
  }
}

MotionResult ObjAxsMover::checkAxisType() {
  return getAxsCfg()->getAxisType() == cfg::AXS_TYPE_LINEAR ? OK : FAIL;
}

MotionResult ObjAxsMover::addCommand(const dia::CmdSourceInfo& source, cmd::ICmd* command, std::uint64_t& cmdId) {
  // The axis type is checked on each command and not just at creation. A mover that is not linear
  // accepts no command at all, not even the stop command.
  if (checkAxisType() != OK) {
    const auto type = getAxsCfg()->getAxisType();
    m_dia.setNewDiag(kMainAxis, 0x0C550700, source, __FILE__, __func__, __LINE__,
                     "command cannot be executed for movers with axistype %s",
                     type == cfg::AXS_TYPE_LINEAR ? "LINEAR" : (type == 1 ? "ROTATIONAL" : "UNDEFINED"));
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    return OBJ_ERR_ERROR_STATE;
  }
  cmd::axs::IAxsCmd* axsCmd = command != nullptr ? command->toIAxsCmd() : nullptr;
  // A null command and one that is not an axis command have no type to test; ObjAxs::addCommand
  // decides about them.
  if (axsCmd == nullptr || isCmdAllowed(static_cast<cmd::axs::AxsCmdType>(axsCmd->getCmdType()))) {
    return ObjAxs::addCommand(source, command, cmdId);
  }
  const char* typeName = cmd::axs::getAxsCmdTypeName(axsCmd->getCmdType());
  m_dia.setNewDiag(kMainAxis, 0x0C550700, source, __FILE__, __func__, __LINE__,
                   "command type: %s; couldn't execute in category of %s.", *typeName != '\0' ? typeName : "undef",
                   "MOVERAXS");
  m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
  return OBJ_ERR_ERROR_STATE;
}

MotionResult ObjAxsMover::addToKinMaster(IObjKin* kin, const std::string& axisName, const std::string& kinName,
                                         bool add) {
  (void)kin;
  (void)axisName;
  (void)kinName;
  (void)add;
  // A mover cannot become the slave of a kinematics or a gantry, so the four methods for it only
  // trace and fail without looking at their arguments. The sync slave command, by contrast, is
  // among the types allowed above.
  MOV_TRACE_ERR("Command addToKinMaster is not allowed");
  return FAIL;
}

MotionResult ObjAxsMover::addKinSlaveCommand() {
  MOV_TRACE_ERR("Command addKinSlaveCommand is not allowed");
  return FAIL;
}

MotionResult ObjAxsMover::addToGantryMaster(IObjAxs* master, const std::string& masterName, const IContainer* data,
                                            bool add) {
  (void)master;
  (void)masterName;
  (void)data;
  (void)add;
  MOV_TRACE_ERR("Command addToGantryMaster is not allowed");
  return FAIL;
}

MotionResult ObjAxsMover::addGantrySlaveCommand(const cmd::IContainer* data) {
  (void)data;
  MOV_TRACE_ERR("Command addGantrySlaveCommand is not allowed");
  return FAIL;
}

MotionResult ObjAxsMover::reset() {
  // The test precedes any change, so a refused reset leaves the error level, the state and the
  // commands untouched.
  if (getMoverAdapter()->getAsyncErrorState()) {
    MOV_TRACE_ERR("Axis %s cannot be reset while an asynchronous error is active; recover the track system first.",
                  axisName().c_str());
    return OBJ_ERR_ERROR_STATE;
  }
  m_notFollowingReported.store(false);
  return ObjAxs::reset();
}

void ObjAxsMover::initializeDetermineStateSteps() {
  // The list has neither readATData nor the copying of set values, so the actual values must have
  // reached m_data in another way before the filter step runs. Belt value, safe operation mode and
  // maximum values have no step here either.
  m_steps.clear();
  m_steps.emplace_back(2, &ObjAxs::filterActData);
  if (extrapolationActive()) {
    m_steps.emplace_back(4, &ObjAxs::extrapolateActualValues);
  }
  m_steps.emplace_back(5, &ObjAxs::updateMasterData);
  // The list holds pointers to members of ObjAxs, hence the cast. It is valid because the step is
  // called on this very mover object.
  m_steps.emplace_back(9, static_cast<Step>(&ObjAxsMover::moverFollowsControlValues));
}

MotionResult ObjAxsMover::moverFollowsControlValues() {
  if (getMoverAdapter()->deviceFollowsControlValues() || m_notFollowingReported.load()) {
    return OK;
  }
  cmd::ICmdFrame* active = getActiveCommand();
  cmd::axs::IAxsCmd* axsCmd =
      active != nullptr && active->getCommand() != nullptr ? active->getCommand()->toIAxsCmd() : nullptr;
  if (axsCmd == nullptr || !axsCmd->deviceHasToFollow()) {
    return OK;
  }
  // As with other axes, the reaction happens once until the next reset.
  m_notFollowingReported.store(true);
  // Reactions 2 and 3 set a diagnosis and let the cycle go on. Every value other than 1 to 3
  // raises the level to SEVERE and returns FAIL, so determineState ends there; ObjAxs returns OK
  // for its reaction 4.
  switch (getAxsCfg()->getErrHandleCfg()->getReactionDeviceNotFollowing()) {
    case 1:
      MOV_TRACE_MSG("Mover does not follow commanded value.");
      return OK;
    case 2:
      m_dia.setNewDiag(0x090A0030, 0x0C57010F, m_internalSource, __FILE__, __func__, __LINE__, "%s", "");
      return OK;
    case 3:
      m_dia.setNewDiag(0x090E0030, 0x0C57010F, m_internalSource, __FILE__, __func__, __LINE__, "%s", "");
      return OK;
    default:
      m_dia.setNewDiag(kMainAxis, 0x0C57010F, m_internalSource, __FILE__, __func__, __LINE__, "%s", "");
      setErrLevel(ErrLevel::SEVERE, true);
      return FAIL;
  }
}

}  // namespace motion::core

// ---- encoder ----------------------------------------------------------------------

namespace motion::core {

namespace {
constexpr std::uint32_t kDetailEncoderState = 0x0C550270;
constexpr std::uint32_t kDetailEncoderRefused = 0x0C550271;
}  // namespace

ObjAxsEncoder::ObjAxsEncoder(const std::string& name, state::IStateMachine* globalState, cfg::IExtCfgMgr* extCfgMgr,
                             data::IExtDataMgr* extDataMgr, cmd::IGenericCmdFactory* genericCmdFactory,
                             data::IRTInputsMgr* rtInputsMgr, const CapabilityExtMgr* capabilityExtMgr,
                             data_mgr::IDataProviderMgr* dataProviderMgr, std::function<void()> onMasterChange)
    : ObjAxs(name, globalState, extCfgMgr, extDataMgr, genericCmdFactory, rtInputsMgr, capabilityExtMgr,
             dataProviderMgr, std::move(onMasterChange)),
      m_encStm(this) {
  m_category = cfg::AxsCategory::ENCODERAXS;
  // m_encStm does not exist yet while the base constructor runs, so the output is switched to it
  // only here. The same holds for the provider below, whose callback reads that state machine.
  setStmOutput(&m_encStm);
  initDataProviders(dataProviderMgr);
}

// The base class version is not called again: the ObjAxs constructor has already registered the
// common providers. What is added here is the state as the encoder's own state machine sees it.
void ObjAxsEncoder::initDataProviders(data_mgr::IDataProviderMgr* manager) {
  if (manager == nullptr) {
    return;
  }
  manager->registerProviderFct(getObjectURI() + "/state/opstate/plcopen",
                               data_mgr::ProviderFctUint64([this](std::uint64_t& v) {
                                 v = static_cast<std::uint64_t>(static_cast<std::int64_t>(m_encStm.getState()));
                                 return data_mgr::DPM_OK;
                               }));
}

MotionResult ObjAxsEncoder::checkAxisType() {
  // 2: undefined
  if (static_cast<std::uint32_t>(getAxsCfg()->getAxisType()) != 2u) {
    return OK;
  }
  m_dia.setNewDiag(0x090F0051, 0x0C560200, (getObjectURI() + "/cfg/properties/type").c_str(), __FILE__, __func__,
                   __LINE__, "axis type is undefined.");
  m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
  return FAIL;
}

bool ObjAxsEncoder::isCmdAllowed(cmd::axs::AxsCmdType type) {
  using cmd::axs::AxsCmdType;
  // An encoder measures but does not move, so only the dummy, the two probe commands and homing
  // remain.
  return type == AxsCmdType::AXS_CMD_DUMMY || type == AxsCmdType::AXS_CMD_PROBE ||
         type == AxsCmdType::AXS_CMD_PROBE_ABORT || type == AxsCmdType::AXS_CMD_HOMING;
}

MotionResult ObjAxsEncoder::addCommand(const dia::CmdSourceInfo& source, cmd::ICmd* command, std::uint64_t& cmdId) {
  cmd::axs::IAxsCmd* axsCmd = command != nullptr ? command->toIAxsCmd() : nullptr;
  if (axsCmd == nullptr) {
    return ObjAxs::addCommand(source, command, cmdId);
  }
  // The type is checked before the state, so a command that an encoder can never run gets that
  // reason even in ERRORSTOP.
  if (!isCmdAllowed(static_cast<cmd::axs::AxsCmdType>(axsCmd->getCmdType()))) {
    m_dia.setNewDiag(kMainAxis, kDetailEncoderRefused, source, __FILE__, __func__, __LINE__,
                     "command type: %s; couldn't execute in category of %s.", command->getCmdName(), "ENCODERAXS");
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    return OBJ_ERR_ERROR_STATE;
  }
  if (m_encStm.getState() == statemachine::PlcOpenStateAxis::ERRORSTOP) {
    m_dia.setNewDiag(kMainAxis, kDetailEncoderState, source, __FILE__, __func__, __LINE__,
                     "command type: %s; couldn't be executed during %s of the category %s.", command->getCmdName(),
                     "ERRORSTOP", "ENCODERAXS");
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    return OBJ_ERR_ERROR_STATE;
  }
  return ObjAxs::addCommand(source, command, cmdId);
}

bool ObjAxsEncoder::setErrLevel(ErrLevel level, bool eStop) {
  (void)level;
  (void)eStop;
  // Every level is refused, clearing included. The stored level stays as it is, and no stop
  // command is added.
  m_dia.setNewDiag(kMainAxis, kDetailEncoderRefused, __FILE__, __func__, __LINE__,
                   "set error level is not allowed for %s", "ENCODERAXS");
  m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
  return false;
}

// With a resolution of 4096, a count of 8192 gives 2 turns.
double ObjAxsEncoder::encoderIncrementToTurn(double increments) const {
  const std::uint32_t res = const_cast<ObjAxsEncoder*>(this)->getAxsCfg()->getAxsEncoderCfg()->getResolution();
  // A resolution of 0 is refused by the configuration; guard the division all the same.
  return res == 0 ? 0.0 : increments / static_cast<double>(res);
}

// The factor converts load turns into position units: 360 per turn for a rotational axis, the feed
// constant for a linear one. With any other type it is 0, and calculateScaledData then returns
// position and velocity 0.
double ObjAxsEncoder::getFactorTurnToSI() {
  switch (getAxsCfg()->getAxisType()) {
    case cfg::AXS_TYPE_ROTATIONAL:
      return 360.0;
    case cfg::AXS_TYPE_LINEAR:
      return getAxsCfg()->getAxsEncoderCfg()->getFeedConst();
    default:
      return 0.0;
  }
}

void ObjAxsEncoder::initializeLinearizeHelper() {
  const auto* enc = getAxsCfg()->getAxsEncoderCfg();
  const double in = enc->getInRevLoadGear();
  // One encoder turn moves the load by out/in turns, and that is the period given to the
  // linearisation. With in = 2 and out = 5 it is 2.5. A gear input that is not positive gives the
  // period 1.
  const double period = in > 0.0 ? enc->getOutRevLoadGear() / in : 1.0;
  m_linearize.init(period, getCycleTime(), 0.0, 0);
  m_lastLinPos = 0.0;
}

// Turns a raw count into a position and a velocity. With a resolution of 4096, a 1:1 gear, a feed
// constant of 10 and no offset, a count of 2048 is 0.5 load turns; if toLin leaves that unchanged,
// the position is 5. Each call also moves m_lastLinPos on, so a second call in the same cycle
// would spoil the velocity.
data::ActualAxsDataT ObjAxsEncoder::calculateScaledData(double increments) {
  const auto* enc = getAxsCfg()->getAxsEncoderCfg();
  const double f = getFactorTurnToSI();
  const double in = enc->getInRevLoadGear();
  const double load = in > 0.0 ? enc->getOutRevLoadGear() * encoderIncrementToTurn(increments) / in : 0.0;
  double lin = 0.0;
  if (!m_linearize.toLin(load, lin)) {
    m_encStm.setState(statemachine::axs::StateEncoderAxis::ERROR);
  }
  const double cycle = getCycleTime();
  // The difference is taken from the linearised value, before offset and modulo, so wrapping the
  // position around does not show up as a jump in velocity.
  const double turnsPerSecond = cycle > 0.0 ? (lin - m_lastLinPos) / cycle : 0.0;
  m_lastLinPos = lin;
  // p is counted in turns while the offset is in position units, so the offset is divided by f
  // first. The product with f below turns both back.
  double p = f != 0.0 ? lin + getData()->getAxsEncoderData()->getPosOffset() / f : 0.0;
  // For a rotational axis with modulo value 360, the range is 360 / 360 = 1 turn; p = 1.25 becomes
  // 0.25 and the position 90.
  if (getAxsCfg()->getAxisModulo() && f != 0.0) {
    // Never 0: the modulo value is at least 1e-10 and f is finite.
    const double range = getAxsCfg()->getAxisModuloValue() / f;
    // A negative feed constant counts the other way: p goes into (range, 0],
    // so that the position p * f still lies in [0, modulo value).
    p = range > 0.0 ? modulo::Modulo::calcModulo(p, range) : -modulo::Modulo::calcModulo(-p, -range);
  }
  data::ActualAxsDataT scaled;
  scaled.pos = p * f;
  scaled.vel = f * turnsPerSecond;
  return scaled;
}

// All coupling and stop requests that an encoder cannot serve end here. They differ only in the
// operation named in the diagnosis, and callers receive the same error code for each.
MotionResult ObjAxsEncoder::rejectCmdDiagnosis(const char* operation) {
  m_dia.setNewDiag(kMainAxis, kDetailEncoderRefused, __FILE__, __func__, __LINE__, "Command %s not allowed for %s on %s.",
                   operation, "ENCODERAXS", axisName().c_str());
  m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
  return 0xF0140009;
}

MotionResult ObjAxsEncoder::addToKinMaster(IObjKin*, const std::string&, const std::string&, bool) {
  return rejectCmdDiagnosis("addToKinMaster");
}

MotionResult ObjAxsEncoder::addToGantryMaster(IObjAxs*, const std::string&, const IContainer*, bool) {
  return rejectCmdDiagnosis("addToGantryMaster");
}

MotionResult ObjAxsEncoder::addToSyncMaster(IObjAxs*, const std::string&, bool) {
  return rejectCmdDiagnosis("addToSyncMaster");
}

MotionResult ObjAxsEncoder::addKinSlaveCommand() { return rejectCmdDiagnosis("addKinSlaveCommand"); }

MotionResult ObjAxsEncoder::addGantrySlaveCommand(const cmd::IContainer*) {
  return rejectCmdDiagnosis("addGantrySlaveCommand");
}

// Without this method an encoder has no way to add the stop command; the request is answered with
// a diagnosis and an error, whatever the argument.
MotionResult ObjAxsEncoder::addEStopCommand(bool) { return rejectCmdDiagnosis("addEStopCommand"); }

MotionResult ObjAxsEncoder::initializeATDataFilter() {
  // The linearisation must be set up before calculateScaledData uses it. The first scaled value
  // also sets m_lastLinPos, so the first velocity in the cycle is measured from the true starting
  // position and not from 0.
  initializeLinearizeHelper();
  double initial = 0.0;
  const auto* adapter = profileAdapter();
  const auto* cyclic = adapter != nullptr ? profileCyclic(adapter) : nullptr;
  if (cyclic != nullptr && cyclic->getActualValuesDevice != nullptr) {
    comm::axisprofile::ActualValuesDevice values{};
    (void)cyclic->getActualValuesDevice(cyclic->handle, &values);
    // The filter must not start from NaN or infinity, because such a value would spread into its
    // later results. Both the raw position and the scaled one are tested, and 0 is used if either
    // fails.
    if (std::isfinite(values.position)) {
      initial = calculateScaledData(values.position).pos;
      if (!std::isfinite(initial)) initial = 0.0;
    }
  }
  return initFilter(initial);
}

void ObjAxsEncoder::initializeDetermineStateSteps() {
  // The list leaves out the steps for master data, the safe operation mode, following the set
  // values and the maximum values.
  m_steps.clear();
  if (getAxisProfileAdapter()->getProfile() != nullptr) {
    m_steps.emplace_back(0, &ObjAxs::readATData);
    m_steps.emplace_back(2, &ObjAxs::filterActData);
  } else {
    m_steps.emplace_back(1, &ObjAxs::copyIpoValuesToActualValues);
    m_steps.emplace_back(3, &ObjAxs::copyActualValuesToFilteredValues);
  }
  if (extrapolationActive()) {
    m_steps.emplace_back(4, &ObjAxs::extrapolateActualValues);
  }
  // An encoder measures: its belt value follows what it measured.
  if (getAxsCfg()->getAxsBeltCfg()->getIsBeltAxis()) {
    m_steps.emplace_back(8, static_cast<Step>(&ObjAxsEncoder::beltValueOfFilteredPos));
  }
}

MotionResult ObjAxsEncoder::readATData() {
  auto* adapter = profileAdapter();
  if (adapter == nullptr || adapter->getProfile() == nullptr) {
    MOV_TRACE_ERR("Job readATData() is called without axis profile!");
    return OK;
  }
  const auto* cyclic = profileCyclic(adapter);
  comm::axisprofile::ActualValuesDevice values{};
  // No device-error branch: the read's own result is not looked at.
  if (cyclic != nullptr && cyclic->getActualValuesDevice != nullptr) {
    (void)cyclic->getActualValuesDevice(cyclic->handle, &values);
  }
  // Valid as the record says, as for every axis; a raw count that is no
  // number is not.
  const bool valid = values.valid && std::isfinite(values.position);
  auto* d = getData();
  // Only position and velocity are taken over; reading the stored record first preserves its other
  // fields. After an invalid telegram the last good values remain, and the linearisation is not
  // fed with the bad count.
  if (valid) {
    const data::ActualAxsDataT scaled = calculateScaledData(values.position);
    data::ActualAxsDataT a = d->getActualData();
    a.pos = scaled.pos;
    a.vel = scaled.vel;
    d->setActualData(a);
    d->setActualPos(scaled.pos);  // into the history of actual positions
  }
  d->newATTelegram(valid);
  const std::uint32_t inARow = d->getCurrentAtTelegramErrorsCnt();
  if (inARow > kInvalidTelegramsInARow) {
    if (!m_deviceErrorReported.exchange(true)) {
      (void)setDeviceErrorType(cfg::DeviceErrType::DEVICE_FIELDBUS_ERR);
      MOV_TRACE_ERR("Got %u invalid AT telegrams in a row. All %u", inARow, d->getAllAtTelegramErrorsCnt());
      MOV_TRACE_ERR("Data valid: %s", values.valid ? "true" : "false");
      const dia::CmdSourceInfo source{dia::CmdSourceType::KERNEL, profileDeviceAddress(adapter), axisName().c_str()};
      m_dia.setNewDiag(kMainDevice, kDetailDevice, source, __FILE__, __func__, __LINE__,
                       "more than %u invalid AT telegrams in a row", kInvalidTelegramsInARow);
      m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    }
    setErrLevel(ErrLevel::SEVERE, true);
  }
  (void)checkFpu(0x0C56027A);
  return OK;
}

MotionResult ObjAxsEncoder::execute() {
  const ObjTimingScope timed(m_sysCfg, getTiming());
  // The encoder has no set motion, so its set position and velocity are put to 0 before the
  // commands run. The base class is called directly, past ObjAxs::execute, so no set values are
  // sent to the drive and the position check does not take place.
  getData()->setIpoPos(0.0);
  getData()->setIpoVel(0.0);
  return Obj::execute();
}

MotionResult ObjAxsEncoder::reset() {
  getData()->newATTelegram(true);
  (void)getCmdOptHandler()->resetAllCmdOptions();
  // The state machine must leave its error state here, because addCommand refuses axis commands
  // while it is in ERRORSTOP.
  m_encStm.setState(statemachine::axs::StateEncoderAxis::RUNNING);
  const MotionResult d = addDummyCommand();
  if (d != OK) {
    return d;
  }
  if (data::IExtData* ext = getData()->getExtData()) {
    ext->reset(this);
  }
  // Obj::reset is called directly, past ObjAxs::reset, so the power mode is not touched and no
  // master is released.
  return Obj::reset();
}

}  // namespace motion::core
