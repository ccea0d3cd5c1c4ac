#include "comm/axisprofile/axis_profile.h"

#include <cfenv>
#include <cstdlib>
#include <cstring>

#include "comm/axisprofile/c_tables.h"
#include "comm/axisprofile/fieldbus_master.h"

namespace comm::axisprofile {

AxisProfile::AxisProfile(const std::string& name, AxisProfileType type, DriveProfileType driveType,
                         NetworkTechnology technology)
    : m_driveProfileType(driveType), m_networkTechnology(technology), m_mutex(std::make_unique<MutexHelper>()) {
  m_info.profileName = name;
  m_info.profileType = type;
  m_sharingHandler = new AxisProfileSharingHandler(&m_info.trace);
  IFieldbusAdapter* adapter = nullptr;
  if (FieldbusAdapterFactory::createFieldbusAdapter(m_info, &adapter) == APR_OK) m_info.fieldbusAdapter.reset(adapter);
  m_info.trace.setConstantProfileData(name, type);
}

AxisProfile::~AxisProfile() { deleteParts(); }

void AxisProfile::deleteParts() {
  // Parts first, so that none outlives what it points at.
  delete m_command;
  m_command = nullptr;
  delete m_statusControl;
  m_statusControl = nullptr;
  delete m_diagMsg;
  m_diagMsg = nullptr;
  delete m_cyclicData;
  m_cyclicData = nullptr;
  delete m_bootingConfig;
  m_bootingConfig = nullptr;
  delete m_mappingHandler;
  m_mappingHandler = nullptr;
  delete m_scaling;
  m_scaling = nullptr;
  m_info.fieldbusAdapter.reset();
  delete m_sharingHandler;
  m_sharingHandler = nullptr;
  delete m_auxJobHandler;
  m_auxJobHandler = nullptr;
  delete m_probe;
  m_probe = nullptr;
  delete m_asyncHandler;
  m_asyncHandler = nullptr;
  delete m_categoryAdapter;
  m_categoryAdapter = nullptr;
}

void AxisProfile::registerParts(
    std::initializer_list<std::pair<AxisProfileSharingInterfaceType, IAxisProfileSharing*>> parts) {
  for (const auto& [type, part] : parts) m_sharingHandler->registSharingITF(type, part);
}

const IAxisProfileCommandC* AxisProfile::getCommandInterfaceC() const {
  return m_command != nullptr ? m_command->getCInterface() : nullptr;
}
const IAxisProfileStatusControlC* AxisProfile::getStatusControlInterfaceC() const {
  return m_statusControl != nullptr ? m_statusControl->getCInterface() : nullptr;
}
const IAxisProfileDiagMsgC* AxisProfile::getDiagMsgInterfaceC() const {
  return m_diagMsg != nullptr ? m_diagMsg->getCInterface() : nullptr;
}
const IAxisProfileCyclicDataC* AxisProfile::getCyclicDataInterfaceC() const {
  return m_cyclicData != nullptr ? m_cyclicData->getCInterface() : nullptr;
}
const IAxisProfileBootingConfigC* AxisProfile::getBootingConfigInterfaceC() const {
  return m_bootingConfig != nullptr ? m_bootingConfig->getCInterface() : nullptr;
}
const IAxisProfileProbeC* AxisProfile::getProbeInterfaceC() const {
  return m_probe != nullptr ? m_probe->getCInterface() : nullptr;
}

AxisProfileResult AxisProfile::setDeviceAddress(unsigned int address) {
  m_info.deviceAddress = address;
  m_info.trace.updateDeviceAddress(address);
  return APR_OK;
}

AxisProfileDeviceScalingType AxisProfile::getDeviceScalingType(AxisProfileDeviceValueType type) const {
  return m_scaling != nullptr ? m_scaling->getDeviceScalingType(type) : SCALING_UNDEFINED;
}

AxisProfileCategory AxisProfile::getProfileCategory() {
  return m_categoryAdapter != nullptr ? m_categoryAdapter->getProfileCategory() : CATEGORY_NONE;
}

void AxisProfile::exeAsyncFunsNRT() {
  if (m_asyncHandler != nullptr) m_asyncHandler->exeAsyncFunNRT();
}

IAxisProfileC* AxisProfile::createCInterface() {
  auto* table = static_cast<IAxisProfileC*>(std::calloc(1, sizeof(IAxisProfileC)));
  if (table == nullptr) return nullptr;
  fillProfileTable(table, this);
  return table;
}

AxisProfileResult AxisProfile::runAllAuxJobs() {
  IAuxJobHandler* jobs = m_sharingHandler != nullptr ? m_sharingHandler->getAuxJobHandlerIF() : nullptr;
  return jobs != nullptr ? jobs->runAllAuxJobs() : APR_NULL_POINTER;
}

AxisProfileResult AxisProfile::regiesterAuxJob() {
  if (m_command != nullptr) m_command->addAuxCyclicJobs();
  return APR_OK;
}

AxisProfileResult AxisProfile::setProfileCategory(AxisProfileCategory category) {
  if (m_categoryAdapter != nullptr && m_categoryAdapter->getProfileCategory() == category) return APR_OK;
  // The cycle calls through the adapter: deleted under it, the old one would
  // be used after it is gone. It is exchanged only in Configuration.
  if (m_state != nullptr && readStateMachineStatus(m_state) != SM_CONFIGURATION) {
    APR_TRACE_ERR("%s", m_info.trace.createTraceMsg(APR_NOT_ALLOWED, "profile category changes only in Configuration"));
    return APR_NOT_ALLOWED;
  }
  ICategoryAdapter* adapter = nullptr;
  if (category == CATEGORY_DRIVE) {
    if (m_info.profileType == APR_TYPE_SOE) adapter = new DriveCategoryAdapterSoE(m_info, m_scaling, &m_at, &m_mdt);
    if (m_info.profileType == APR_TYPE_COE) adapter = new DriveCategoryAdapterCoE(m_info, m_scaling, &m_at, &m_mdt);
  } else if (category == CATEGORY_ENCODER) {
    adapter = new CategoryAdapterEncoder(m_info, m_scaling, &m_at, &m_mdt);
  } else {
    traceWrite(TRACE_ERROR, "category_adapter_factory", "createCategoryAdapter", __LINE__,
                      "%s; current profile category is %s, it's invalid", m_info.trace.createTraceMsg(APR_OK),
                      "Unknown");
  }
  ICategoryAdapter* old = m_categoryAdapter;
  m_categoryAdapter = adapter;
  delete old;
  return APR_OK;
}

void AxisProfile::resetRtInputData() {
  {
    AcknowledgeTelegram fresh;
    fresh.diagCode = 0xFFFFFFFFu;
    InputImageWriter writing(m_at);
    storeImageBytes(&m_at, &fresh, offsetof(AcknowledgeTelegram, sequence));
  }
  if (m_diagMsg != nullptr) m_diagMsg->resetErrCode();
}

AxisProfileResult AxisProfile::bootingReset() {
  return m_command != nullptr ? m_command->resetAllAxisprofileCommands() : APR_NULL_POINTER;
}

void AxisProfile::setCycleTimeToScaling(double seconds) {
  if (m_scaling != nullptr) m_scaling->setCycleTime(seconds);
}

void AxisProfile::resetFPUFlag() {
  if (m_cyclicData != nullptr) m_cyclicData->resetFPUFlag();
}

AxisProfileResult AxisProfile::setStateMachineStatus(const StateMachineState* state) {
  if (state == nullptr) return APR_NULL_POINTER;
  m_state = state;
  return m_cyclicData != nullptr ? m_cyclicData->setStateMachineStatusIF(state) : APR_OK;
}

AxisProfileResult AxisProfile::copyInputs(const unsigned char* buffer, uint64_t inputIds) {
  if (buffer == nullptr || m_mappingHandler == nullptr) return APR_NULL_POINTER;
  AxisProfileResult result = APR_OK;
  InputImageWriter writing(m_at);
  for (const InputMappingInfoRT& entry : m_mappingHandler->getInputRealtimeInfo()) {
    uint32_t bits = 0;
    uint8_t* field = entry.valueId < 64 && ((inputIds >> entry.valueId) & 1u) != 0
                         ? inputField(m_at, entry.valueId, bits)
                         : nullptr;
    if (field == nullptr || bits > 64) {
      result = APR_INVALID_DATA;
      continue;
    }
    // Assembled aside, then stored with the image's atomic byte copies.
    uint8_t value[8] = {};
    const size_t bytes = (bits + 7) / 8;
    // A diagnosis code narrower than its field (0x603F has 16 bits) is the
    // whole code: the -1 of the image's reset must not stay above it.
    if (entry.valueId != IN_DIAGCODE) loadImageBytes(value, field, bytes);
    DatalayerHelper::copyBits(value, 0, buffer, entry.bitOffset, std::min(entry.bitSize, bits));
    storeImageBytes(field, value, bytes);
  }
  return result;
}

namespace {
// Every bit of an entry that has no field, however wide its variable is; off
// the cycle's usual path.
[[gnu::cold, gnu::noinline]] void clearBits(unsigned char* buffer, uint32_t bitOffset, uint32_t bitSize) {
  static const uint8_t zeros[8] = {};
  for (uint64_t done = 0; done < bitSize; done += 64) {
    const auto bits = static_cast<uint32_t>(std::min<uint64_t>(bitSize - done, 64));
    DatalayerHelper::copyBits(buffer, bitOffset + static_cast<uint32_t>(done), zeros, 0, bits);
  }
}
}  // namespace

AxisProfileResult AxisProfile::copyOutputs(unsigned char* buffer, uint32_t outputIds) {
  if (buffer == nullptr || m_mappingHandler == nullptr) return APR_NULL_POINTER;
  AxisProfileResult result = APR_OK;
  for (const OutputMappingInfoRT& entry : m_mappingHandler->getOutputRealtimeInfo()) {
    uint32_t bits = 0;
    const uint8_t* field = entry.valueId < 32 && ((outputIds >> entry.valueId) & 1u) != 0
                               ? outputField(m_mdt, entry.valueId, bits)
                               : nullptr;
    if (field == nullptr) {
      clearBits(buffer, entry.bitOffset, entry.bitSize);
      result = APR_INVALID_DATA;
      continue;
    }
    // Other threads set the control word meanwhile: copied out atomically.
    uint8_t value[8] = {};
    loadImageBytes(value, field, std::min<size_t>((bits + 7) / 8, sizeof value));
    DatalayerHelper::copyBits(buffer, entry.bitOffset, value, 0, std::min({entry.bitSize, bits, 64u}));
  }
  return result;
}

// ---------------------------------------------------------------------------

AxisProfileCyclicData::AxisProfileCyclicData(const ProfileBasicInfo& info, ICategoryAdapter*& adapter)
    : m_info(info), m_adapter(adapter) {
  fillCyclicDataTable(&m_cTable, this);
}

AxisProfileResult AxisProfileCyclicData::checkFloatingPoint(AxisProfileResult result, const char* operation) {
  if (result == APR_FP_INVALID) {
    // A refused non-finite set-point: reported once, refused every time.
    if (!m_fpuError.exchange(true)) {
      Dia::sendDiagnosis(0x090F0007, 0x0C580404, nullptr, "axisprofile_cyclic_data", operation, __LINE__,
                         "profile : %s encounter FPU error, please check current scaling setting and actual position "
                         "information",
                         m_info.profileName.c_str());
    }
    return result;
  }
  if (result < 0) return result;
  if (m_fpuError.load(std::memory_order_relaxed)) return result;
  const int raised = std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
  if (raised == 0) return APR_OK;
  const AxisProfileResult error = (raised & FE_DIVBYZERO) != 0 ? APR_FP_DIV_BY_ZERO
                                  : (raised & FE_INVALID) != 0  ? APR_FP_INVALID
                                                                : APR_FP_OVERFLOW;
  std::feclearexcept(FE_ALL_EXCEPT);
  Dia::sendDiagnosis(0x090F0007, 0x0C580404, nullptr, "axisprofile_cyclic_data", operation, __LINE__,
                     "profile : %s encounter FPU error, please check current scaling setting and actual position "
                     "information",
                     m_info.profileName.c_str());
  m_fpuError.store(true, std::memory_order_relaxed);
  return error;
}

AxisProfileResult AxisProfileCyclicData::getActualValuesDevice(ActualValuesDevice* values) {
  if (m_adapter == nullptr) return APR_NULL_POINTER;
  return checkFloatingPoint(m_adapter->getActualValuesDevice(m_sharing, m_state, values), "getActualValuesDevice");
}

AxisProfileResult AxisProfileCyclicData::setCommandValuesDevice(CommandValuesDevice values) {
  if (m_adapter == nullptr) return APR_NULL_POINTER;
  return checkFloatingPoint(m_adapter->setCommandValuesDevice(m_sharing, values), "setCommandValuesDevice");
}

AxisProfileResult AxisProfileCyclicData::getDigitalInputValueBit(DigitalInputValueBitType type, bool& value) {
  if (m_adapter == nullptr) return APR_NULL_POINTER;
  return m_adapter->getDigitalInputValueBit(m_sharing, type, value);
}

AxisProfileResult AxisProfileCyclicData::getSafetyOperationMode(SafetyOperationMode& mode) {
  if (m_adapter == nullptr) return APR_NULL_POINTER;
  return m_adapter->getSafetyOperationMode(m_state, m_sharing, mode);
}

AxisProfileResult AxisProfileCyclicData::getSingleUserPDODataFromDevice(unsigned char index, UserPDODataInfo& info) {
  if (m_adapter == nullptr) return APR_NULL_POINTER;
  return m_adapter->getSingleUserPDODataFromDevice(m_sharing, index, info);
}

AxisProfileResult AxisProfileCyclicData::setSingleUserPDODataToDevice(unsigned char index, UserPDODataInfo info) {
  if (m_adapter == nullptr) return APR_NULL_POINTER;
  return m_adapter->setSingleUserPDODataToDevice(m_sharing, index, info);
}

bool AxisProfileCyclicData::checkSingleUserPDOActiveFromDevice(unsigned char index) {
  return m_adapter != nullptr && m_adapter->checkSingleUserPDOActiveFromDevice(m_sharing, index);
}

bool AxisProfileCyclicData::checkSingleUserPDOActiveToDevice(unsigned char index) {
  return m_adapter != nullptr && m_adapter->checkSingleUserPDOActiveToDevice(m_sharing, index);
}

AxisProfileResult AxisProfileCyclicData::setStateMachineStatusIF(const StateMachineState* state) {
  if (state == nullptr) return APR_NULL_POINTER;
  m_state = state;
  return APR_OK;
}

void AxisProfileCyclicData::setActSyncTime(double syncTime, double cycleTime) {
  m_latchTime.store(syncTime - m_latchFactor * cycleTime, std::memory_order_release);
  double effective = syncTime + m_effectFactor * cycleTime;
  IAxisProfileBootingConfigInternal* booting = m_sharing != nullptr ? m_sharing->getBootingConfigIF() : nullptr;
  double delay = 0.0;
  if (booting != nullptr && booting->getOutputEffectiveDelay(delay) == APR_OK) effective += delay;
  m_effectiveTime.store(effective, std::memory_order_release);
}

void AxisProfileCyclicData::resetFPUFlag() {
  m_fpuError.store(false, std::memory_order_relaxed);
  std::feclearexcept(FE_ALL_EXCEPT);
}

bool AxisProfileCyclicData::checkActualValueAvailabilityNRT(AxisProfileValueTypeID type, DataAccessErrorInfo& info) {
  if (!checkIfTelegramItemAssigned(type, info)) return false;
  if (!checkFieldbusStatus(info)) return false;
  if (!checkForSlaveStatus(info)) return false;
  return m_adapter != nullptr && m_adapter->checkActualValueAvailabilityNRT(m_sharing, type, info);
}

namespace {
// The cyclic data part reports under its own name, not this file's.
constexpr const char* CYCLIC_DATA_SOURCE = "axisprofile_cyclic_data";

const char* kindText(DataAccessCommonErrorType type) {
  const std::string* text = DataAccessCommonErrorTypeStrings.find(type);
  return text != nullptr ? text->c_str() : "";
}
}  // namespace

bool AxisProfileCyclicData::checkIfTelegramItemAssigned(AxisProfileValueTypeID type, DataAccessErrorInfo& info) {
  if (m_sharing == nullptr || m_sharing->getMappingHandlerIF() == nullptr) return false;
  const ProfileAssignedInfo& flags = m_sharing->getMappingHandlerIF()->getProfileAssignedInfo();
  const char* name = nullptr;
  bool mapped = false;
  switch (static_cast<int32_t>(type)) {
    case VALUE_POSITION: name = "POSITION : ", mapped = flags.input(IN_POSITION); break;
    case VALUE_VELOCITY: name = "VELOCITY : ", mapped = flags.input(IN_VELOCITY); break;
    case VALUE_TORQUE: name = "TORQUE : ", mapped = flags.input(IN_TORQUE_FORCE); break;
    default:
      info.type = DATA_ACCESS_NOT_PROVIDED;
      info.text = kindText(DATA_ACCESS_NOT_PROVIDED);
      return false;
  }
  if (mapped) return true;
  info.type = DATA_ACCESS_NOT_ASSIGNED;
  info.text = std::string(name) + kindText(DATA_ACCESS_NOT_ASSIGNED);
  return false;
}

bool AxisProfileCyclicData::checkFieldbusStatus(DataAccessErrorInfo& info) {
  const std::string master = m_info.fieldbusAdapter ? m_info.fieldbusAdapter->getFieldbusMasterAddress() : "";
  const std::string base = DL_ADDRESS_FIELDBUS_ECAT_MASTER_INSTANCES;
  const size_t at = master.find("instances");
  const std::string masterError = kindText(DATA_ACCESS_MASTER_ERROR);
  if (at == std::string::npos || master.size() <= base.size()) {
    info.type = DATA_ACCESS_MASTER_ERROR;
    info.text = masterError + " : no master instance exist";
    APR_DIAGNOSIS_FROM(CYCLIC_DATA_SOURCE, 0x090F0008, 0x0C580033, nullptr, "no master instance exist.");
    return false;
  }
  // The rest behind "instances/"; empty when the address ends before it.
  const size_t from = at + std::strlen("instances/");
  const std::string name = from < master.size() ? master.substr(from) : std::string();
  uint32_t status = 0;
  if (m_info.fieldbusAdapter->readFieldbusMasterStatusSync(status) < 0) {
    APR_TRACE_FROM(CYCLIC_DATA_SOURCE, TRACE_ERROR, "Read master status failed on %s.", name.c_str());
    info.type = DATA_ACCESS_MASTER_ERROR;
    info.text = masterError + " : failed to read master status";
    APR_DIAGNOSIS_FROM(CYCLIC_DATA_SOURCE, 0x090F0008, 0x0C580033, nullptr, "Read master status failed on %s.",
                       name.c_str());
    return false;
  }
  if ((status & 0x2u) != 0) {
    APR_TRACE_FROM(CYCLIC_DATA_SOURCE, TRACE_ERROR, "master %s status is %d, not in op state.", name.c_str(),
                   static_cast<int>(status));
    info.type = DATA_ACCESS_MASTER_ERROR;
    info.text = " master name: " + name + " " + masterError + " master status: " + std::to_string(status);
    APR_DIAGNOSIS_FROM(CYCLIC_DATA_SOURCE, 0x090F0008, 0x0C580033, nullptr, "master %s status is %d, not in op state.",
                       name.c_str(), static_cast<int>(status));
    return false;
  }
  const char* text = (status & 0x1u) != 0                ? "No Ethernet link"
                     : (status & (1u << 28)) != 0       ? "Settings inconsistent"
                     : (status & (1u << 29)) != 0       ? "Port error"
                                                        : nullptr;
  if (text != nullptr) {
    APR_TRACE_FROM(CYCLIC_DATA_SOURCE, TRACE_ERROR, "master %s status is %s, please check setting of the master.",
                   name.c_str(), text);
    info.type = DATA_ACCESS_MASTER_ERROR;
    info.text = " master name: " + name + " " + masterError + " master status: " + text;
    APR_DIAGNOSIS_FROM(CYCLIC_DATA_SOURCE, 0x090F0008, 0x0C580033, nullptr,
                       "master %s status is %s, please check setting of the master.", name.c_str(), text);
    return false;
  }
  return true;
}

bool AxisProfileCyclicData::checkForSlaveStatus(DataAccessErrorInfo& info) {
  uint32_t status = 0;
  const std::string slaveError = kindText(DATA_ACCESS_SLAVE_ERROR);
  ReadSlaveStateDataBase slave;
  slave.data.address = static_cast<uint16_t>(m_info.deviceAddress);
  if (!m_info.fieldbusAdapter || m_info.fieldbusAdapter->readSlaveStatusSync(slave, status) < 0) {
    APR_TRACE_FROM(CYCLIC_DATA_SOURCE, TRACE_ERROR, "Read slave status failed on profile %s.",
                   m_info.profileName.c_str());
    info.type = DATA_ACCESS_MASTER_ERROR;
    info.text = kindText(DATA_ACCESS_MASTER_ERROR) + std::string(" : read slave status failed");
    APR_DIAGNOSIS_FROM(CYCLIC_DATA_SOURCE, 0x090F0008, 0x0C580034, nullptr, "Read slave status failed on profile %s.",
                       m_info.profileName.c_str());
    return false;
  }
  const char* text = (status & 0x1u) != 0 ? "Not online" : (status & 0x4u) != 0 ? "Error" : "No Error";
  if ((status & 0x5u) != 0) {
    APR_TRACE_FROM(CYCLIC_DATA_SOURCE, TRACE_ERROR, "%s status is %s, check setting and connection of the slave.",
                   m_info.profileName.c_str(), text);
    info.type = DATA_ACCESS_SLAVE_ERROR;
    info.text = slaveError + " : slave not online";
    APR_DIAGNOSIS_FROM(CYCLIC_DATA_SOURCE, 0x090F0008, 0x0C580034, nullptr,
                       "%s status is %s, check setting and connection of the slave.", m_info.profileName.c_str(), text);
    return false;
  }
  if ((status & 0x2u) != 0) {
    APR_TRACE_FROM(CYCLIC_DATA_SOURCE, TRACE_ERROR, "%s status is %s, slave not in op.", m_info.profileName.c_str(),
                   text);
    info.type = DATA_ACCESS_SLAVE_ERROR;
    info.text = slaveError + " : not in op state";
    APR_DIAGNOSIS_FROM(CYCLIC_DATA_SOURCE, 0x090F0008, 0x0C580034, nullptr, "%s status is %s, slave not in op.",
                       m_info.profileName.c_str(), text);
    return false;
  }
  return true;
}

}  // namespace comm::axisprofile
