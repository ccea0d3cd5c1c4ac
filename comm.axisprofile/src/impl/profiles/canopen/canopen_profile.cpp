/*
 * Builds the profile of one CANopen axis from separate parts that work on a common pair of
 * telegram images, and registers most of them under a key. In each cycle the inputs are copied
 * into the image first, then status word and diagnosis are evaluated from that copy; outputs have
 * their own copy step. The scaling methods forward to the current strategy, an object that is
 * replaced as a whole and, once a state machine is set, only in Configuration.
 */
#include "comm/axisprofile/canopen_profile.h"
#include "profiles/mapping_id_mask.h"

namespace comm::axisprofile::canopen {

namespace {
// The value ids that have a place on this profile type.
uint64_t inputIds() {
  // Built on the first call and kept, so the cyclic copy does not compute the mask again.
  static const uint64_t ids = mappingIdMask<uint64_t>(INPUT_ALL_MAPPING);
  return ids;
}
uint32_t outputIds() {
  static const uint32_t ids = mappingIdMask<uint32_t>(OUTPUT_ALL_MAPPING);
  return ids;
}
}  // namespace

// The order of creation matters: m_scaling comes first because later parts are handed it, and
// m_categoryAdapter precedes the mapping handler and the cyclic data, which both take it.
CanopenProfile::CanopenProfile(const std::string& name, NetworkTechnology technology)
    : AxisProfile(name, APR_TYPE_COE, DRIVE_PROFILE_COE, technology) {
  try {
    m_scaling = ScalingStrategyFactory::createScalingStrategy(m_info, STRATEGY_COE_CALC_DRIVE);
    m_categoryAdapter = new DriveCategoryAdapterCoE(m_info, m_scaling, &m_at, &m_mdt);
    m_mappingHandler = new AxisProfileMappingHandler(m_info, m_categoryAdapter);
    m_bootingConfig = new CanopenBootingConfig(m_info, m_scaling, &m_at, &m_mdt);
    m_asyncHandler = new CanopenAsyncHandler(m_info);
    m_command = new CanopenCommand(m_info, m_scaling, &m_at, &m_mdt);
    m_statusControl = new CanopenStatusControl(m_info, &m_at, &m_mdt, m_scaling);
    m_diagMsg = new CanopenDiagMsg(&m_info.trace, &m_at, &m_mdt);
    m_cyclicData = new AxisProfileCyclicData(m_info, m_categoryAdapter);
    m_probe = new CanopenProbe(m_info, m_scaling, &m_at);
    m_auxJobHandler = new AuxJobHandler();
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the parts created up
    // to that point are released here before the exception goes on.
    deleteParts();
    throw;
  }
  // Done once the parts exist. m_categoryAdapter and m_diagMsg get no key; this class hands them
  // on or calls them directly.
  registerParts({{SHARING_MAPPING_HANDLER, m_mappingHandler},
                 {SHARING_BOOTING_CONFIG, m_bootingConfig},
                 {SHARING_COMMAND, m_command},
                 {SHARING_STATUS_CONTROL, dynamic_cast<IAxisProfileSharing*>(m_statusControl)},
                 {SHARING_CYCLIC_DATA, m_cyclicData},
                 {SHARING_PROBE, m_probe},
                 {SHARING_AUX_JOB, m_auxJobHandler},
                 {SHARING_ASYNC_HANDLER, m_asyncHandler},
                 {SHARING_SCALING, m_scaling}});
  loadInitMethod();
  regiesterAuxJob();
}

// Lists the start-up steps, scaling before commands, booting information and probe. The lambdas
// read the member when they run, so a strategy exchanged after construction is the one they work
// on. Clearing first keeps a second call from listing the steps twice.
void CanopenProfile::loadInitMethod() {
  m_initMethods.clear();
  m_initMethods.push_back([this] { return m_scaling != nullptr ? m_scaling->setPosDataFormat(2) : APR_NULL_POINTER; });
  m_initMethods.push_back([this] { return m_scaling != nullptr ? m_scaling->calcScalingLSBWeights() : APR_NULL_POINTER; });
  m_initMethods.push_back([this] { return m_scaling != nullptr ? m_scaling->checkScalingUniform() : APR_NULL_POINTER; });
  m_initMethods.push_back([this] { return m_command != nullptr ? m_command->initAxisprofileCommands() : APR_NULL_POINTER; });
  m_initMethods.push_back(
      [this] { return m_bootingConfig != nullptr ? m_bootingConfig->generateBootingInformation() : APR_NULL_POINTER; });
  m_initMethods.push_back([this] { return m_probe != nullptr ? m_probe->initProbeCommands() : APR_NULL_POINTER; });
}

// Seeds the input image with a defined state. Status word 1 has only bit 0 set, from which
// analyzeStatusWord derives ready to switch on and POWER_OFF, and checkReadyToOperate then returns
// 1.
AxisProfileResult CanopenProfile::init() {
  InputImageWriter writing(m_at);
  writeInputField<uint16_t>(m_at, offsetof(AcknowledgeTelegram, statusWord), 1);
  writeInputField<uint32_t>(m_at, offsetof(AcknowledgeTelegram, diagCode), 0);
  return APR_OK;
}

AxisProfileResult CanopenProfile::processDataAt(unsigned char* buffer) {
  const AxisProfileResult result = copyInputs(buffer, inputIds());
  // Only a null pointer ends the call early; with another result the image is still analysed and
  // the result handed back afterwards.
  if (result == APR_NULL_POINTER) return result;
  if (m_statusControl != nullptr) m_statusControl->analyzeStatusWord();
  if (m_diagMsg != nullptr) m_diagMsg->analyzeDiagMsg();
  return result;
}

AxisProfileResult CanopenProfile::processDataMdt(unsigned char* buffer) { return copyOutputs(buffer, outputIds()); }

AxisProfileScalingStrategy CanopenProfile::getProfileScalingStrategy() {
  ScalingStrategy* s = strategy();
  return s != nullptr ? s->getScalingStrategy() : STRATEGY_NONE;
}

// Gives the strategy only when scaling is calculated in the control. With the drive strategy that
// the constructor picks this is null, so the four setters below change nothing and return APR_OK.
ScalingStrategy* CanopenProfile::controlStrategy() const {
  ScalingStrategy* s = strategy();
  return (s != nullptr && s->getScalingStrategy() == STRATEGY_COE_CALC_CONTROL) ? s : nullptr;
}

uint32_t CanopenProfile::getScalingNumerator() { return strategy() ? strategy()->getScalingNumerator() : 0; }
uint32_t CanopenProfile::getScalingDenominator() {
  return strategy() ? strategy()->getScalingDenominator() : 0;
}
uint32_t CanopenProfile::getEncoderResolution() { return strategy() ? strategy()->getEncoderResolution() : 0; }

AxisProfileResult CanopenProfile::setScalingNumerator(uint32_t value) {
  return controlStrategy() ? controlStrategy()->setScalingNumerator(value) : APR_OK;
}
AxisProfileResult CanopenProfile::setScalingDenominator(uint32_t value) {
  return controlStrategy() ? controlStrategy()->setScalingDenominator(value) : APR_OK;
}
AxisProfileResult CanopenProfile::setEncoderResolution(uint32_t value) {
  return controlStrategy() ? controlStrategy()->setEncoderResolution(value) : APR_OK;
}
AxisProfileResult CanopenProfile::setDeviceScalingType(AxisProfileDeviceScalingType type) {
  return controlStrategy() ? controlStrategy()->setDeviceScalingType(type) : APR_OK;
}

// A failing check returns before anything is touched, so the old strategy stays in use and
// registered. The values of the old object are not carried over here, even when the requested
// strategy is the one already in use.
AxisProfileResult CanopenProfile::setProfileScalingStrategy(AxisProfileScalingStrategy requested) {
  if (m_state != nullptr && readStateMachineStatus(m_state) != SM_CONFIGURATION) {
    APR_TRACE_ERR("%s", m_info.trace.createTraceMsg(APR_NOT_ALLOWED, "scaling strategy changes only in Configuration"));
    return APR_NOT_ALLOWED;
  }
  if (ScalingStrategyFactory::checkCompatiblityForStrategy(m_info.trace, requested, m_info.profileType) != APR_OK) {
    const std::string* type = AprTypeStrings.find(m_info.profileType);
    APR_TRACE_ERR("%s; current profile type is %s, it's invalid type", m_info.trace.createTraceMsg(APR_OK),
                  type != nullptr ? type->c_str() : "Unknown");
    return APR_INVALID_ARGUMENT;
  }
  ScalingStrategy* created = ScalingStrategyFactory::createScalingStrategy(m_info, requested);
  if (created == nullptr) {
    const std::string* text = AprScalingStrgyStrings.find(requested);
    APR_TRACE_ERR("%s; current drive scaling mode: %s, which is not supported", m_info.trace.createTraceMsg(APR_OK),
                  text != nullptr ? text->c_str() : "Unknown");
    return APR_NULL_POINTER;
  }
  // The key is withdrawn and m_scaling redirected before the delete, so that neither a lookup nor
  // this class finds the old object afterwards.
  IScaling* old = m_scaling;
  m_sharingHandler->removeSharingITF(SHARING_SCALING);
  m_scaling = created;
  delete old;
  m_sharingHandler->registSharingITF(SHARING_SCALING, created);
  return APR_OK;
}

AxisProfileScalingStrategyCfg CanopenProfile::getProfileScalingStrategyCfg() const {
  AxisProfileScalingStrategyCfg cfg;
  ScalingStrategy* s = strategy();
  cfg.strategy = s != nullptr ? s->getScalingStrategy() : STRATEGY_NONE;
  cfg.deviceScalingType = getDeviceScalingType(0);
  cfg.numerator = s != nullptr ? s->getScalingNumerator() : 0;
  cfg.denominator = s != nullptr ? s->getScalingDenominator() : 0;
  cfg.encoderResolution = s != nullptr ? s->getEncoderResolution() : 0;
  return cfg;
}

// The strategy goes first because the setters write to whichever strategy is current when they
// run. After a change from control to drive scaling, for instance, controlStrategy returns null
// and the four values are ignored.
AxisProfileResult CanopenProfile::setProfileScalingStrategyCfg(const AxisProfileScalingStrategyCfg& cfg) {
  AxisProfileResult result = APR_OK;
  if (cfg.strategy != getProfileScalingStrategy()) {
    result = setProfileScalingStrategy(cfg.strategy);
    if (result != APR_OK) {
      const std::string* text = AprScalingStrgyStrings.find(cfg.strategy);
      APR_TRACE_ERR("%s; set scaling strategy to %s failed.", m_info.trace.createTraceMsg(APR_OK),
                    text != nullptr ? text->c_str() : "Unknown");
    }
  }
  setScalingNumerator(cfg.numerator);
  setScalingDenominator(cfg.denominator);
  setEncoderResolution(cfg.encoderResolution);
  setDeviceScalingType(cfg.deviceScalingType);
  return result;
}

}  // namespace comm::axisprofile::canopen
