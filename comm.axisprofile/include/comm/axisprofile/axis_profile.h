/*
 * Binds the parts of one axis together behind a single internal interface, IAxisProfileInternal.
 * AxisProfile holds the parts as plain pointers, files them under keys through registerParts, and
 * hands them out either as C++ objects or as C tables. It leaves init, getDeviceState,
 * processDataAt and processDataMdt open, so a concrete profile type has to supply start-up and the
 * telegram exchange, with copyInputs and copyOutputs there to help. AxisProfileFactory delivers
 * such a profile through the internal interface and also fills the mapping tables for a category
 * and type.
 */
#pragma once
// One axis profile: the object that owns the parts binding one device on
// the fieldbus to one motion axis, its two process-data images, and the
// cyclic-data and auxiliary-job parts every profile type shares.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/axisprofile/async_handler.h"
#include "comm/axisprofile/axisprofile_c.h"
#include "comm/axisprofile/axisprofile_command.h"
#include "comm/axisprofile/axisprofile_constants.h"
#include "comm/axisprofile/booting_config.h"
#include "comm/axisprofile/category_adapter.h"
#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/mapping_handler.h"
#include "comm/axisprofile/probe.h"
#include "comm/axisprofile/scaling.h"
#include "comm/axisprofile/sharing_handler.h"
#include "comm/axisprofile/state_machine.h"
#include "comm/axisprofile/status_control.h"

namespace comm::axisprofile {

// Keeps a list of deferred jobs and runs them in the order they were added. Jobs stay in the list
// after a run, so each further run repeats them. There is no lock here: adding and running must
// not overlap, and a job must not add another, since push_back may reallocate the vector being
// walked.
class AuxJobHandler : public IAuxJobHandler {
 public:
  using auxJobs = std::function<AxisProfileResult()>;
  void setSharingHandler(IAxisProfileSharingHandler* handler) override { m_sharing = handler; }
  // The job is taken by value and moved in, so whatever it captures by reference has to live as
  // long as this handler may run it. An empty function is accepted and does no harm later.
  AxisProfileResult addAuxJob(auxJobs job) override {
    m_jobs.push_back(std::move(job));
    return APR_OK;
  }
  AxisProfileResult runAllAuxJobs() override {
    for (auto& job : m_jobs) {
      // Calling an empty std::function would throw std::bad_function_call, hence the test. The
      // result of a job is dropped: with three jobs of which the second fails, the third still
      // runs and the caller gets APR_OK.
      if (job) job();
    }
    return APR_OK;
  }

 private:
  std::vector<auxJobs> m_jobs;
  IAxisProfileSharingHandler* m_sharing = nullptr;
};

// Gives access to the cyclic values of one axis. It refers to the profile information and the
// category adapter instead of holding its own, so both must outlive it.
class AxisProfileCyclicData : public IAxisProfileCyclicDataInternal {
 public:
  // The adapter comes as a reference to the pointer, not as the pointer itself. When the owner
  // puts another adapter into that variable, this object uses the new one without being told, and
  // the variable must stay in place for as long as this object lives.
  AxisProfileCyclicData(const ProfileBasicInfo& info, ICategoryAdapter*& adapter);
  ~AxisProfileCyclicData() override = default;

  void setSharingHandler(IAxisProfileSharingHandler* handler) override { m_sharing = handler; }
  virtual AxisProfileResult getActualValuesDevice(ActualValuesDevice* values);
  virtual AxisProfileResult setCommandValuesDevice(CommandValuesDevice values);
  virtual AxisProfileResult getDigitalInputValueBit(DigitalInputValueBitType type, bool& value);
  virtual bool checkActualValueAvailabilityNRT(AxisProfileValueTypeID type, DataAccessErrorInfo& info);
  virtual AxisProfileResult getSafetyOperationMode(SafetyOperationMode& mode);
  virtual AxisProfileResult getSingleUserPDODataFromDevice(unsigned char index, UserPDODataInfo& info);
  virtual AxisProfileResult setSingleUserPDODataToDevice(unsigned char index, UserPDODataInfo info);
  virtual bool checkSingleUserPDOActiveFromDevice(unsigned char index);
  virtual bool checkSingleUserPDOActiveToDevice(unsigned char index);
  // This time and the latch time are atomics because they may be read while another thread stores
  // new ones. Each load yields a whole double, but the two are loaded separately, so a pair read
  // around an update can belong to different cycles.
  virtual double getEffectiveTimeOfActOutput() { return m_effectiveTime.load(std::memory_order_acquire); }
  virtual double getLatchTimeOfActInput() { return m_latchTime.load(std::memory_order_acquire); }
  // The table is a member, so the returned pointer is valid only as long as this object.
  virtual const IAxisProfileCyclicDataC* getCInterface() const { return &m_cTable; }
  virtual AxisProfileResult setStateMachineStatusIF(const StateMachineState* state);
  virtual void setActSyncTime(double syncTime, double cycleTime);
  virtual void resetFPUFlag();

  bool checkIfTelegramItemAssigned(AxisProfileValueTypeID type, DataAccessErrorInfo& info);
  bool checkFieldbusStatus(DataAccessErrorInfo& info);
  bool checkForSlaveStatus(DataAccessErrorInfo& info);

 private:
  [[gnu::visibility("hidden")]] AxisProfileResult checkFloatingPoint(AxisProfileResult result, const char* operation);

  // Null until a state word has been supplied. Being a pointer to const, it lets this part follow
  // the state but not change it.
  const StateMachineState* m_state = nullptr;
  IAxisProfileSharingHandler* m_sharing = nullptr;
  const ProfileBasicInfo& m_info;
  // A reference member cannot be rebound, so the adapter is exchanged by writing to the owner's
  // pointer.
  ICategoryAdapter*& m_adapter;
  std::atomic<double> m_latchTime{0.0};
  std::atomic<double> m_effectiveTime{0.0};
  IAxisProfileCyclicDataC m_cTable{};
  std::atomic<bool> m_fpuError{false};
  double m_latchFactor = 2.0;
  double m_effectFactor = 1.0;
};

// The full set of operations the component uses on a profile, independent of its type. Getters
// ending in C return const tables for C callers, and their counterparts without it return the C++
// parts.
class IAxisProfileInternal {
 public:
  // Needed because the factory hands profiles out by this base type: deleting one through it must
  // run the destructor of the concrete profile.
  virtual ~IAxisProfileInternal() = default;
  virtual const IAxisProfileCommandC* getCommandInterfaceC() const = 0;
  virtual const IAxisProfileStatusControlC* getStatusControlInterfaceC() const = 0;
  virtual const IAxisProfileDiagMsgC* getDiagMsgInterfaceC() const = 0;
  virtual const IAxisProfileCyclicDataC* getCyclicDataInterfaceC() const = 0;
  virtual const IAxisProfileBootingConfigC* getBootingConfigInterfaceC() const = 0;
  virtual AxisProfileResult setDeviceAddress(unsigned int address) = 0;
  virtual unsigned int getDeviceAddress() const = 0;
  virtual AxisProfileType getProfileType() const = 0;
  virtual AxisProfileResult getDeviceState() = 0;
  virtual AxisProfileDeviceScalingType getDeviceScalingType(AxisProfileDeviceValueType type) const = 0;
  virtual AxisProfileResult setProfileScalingStrategyCfg(const AxisProfileScalingStrategyCfg& cfg) = 0;
  virtual AxisProfileScalingStrategyCfg getProfileScalingStrategyCfg() const = 0;
  virtual const IAxisProfileProbeC* getProbeInterfaceC() const = 0;
  virtual AxisProfileResult setDeviceName(const char* name) = 0;
  virtual const char* getDeviceName() const = 0;
  virtual AxisProfileCategory getProfileCategory() = 0;
  virtual void exeAsyncFunsNRT() = 0;
  virtual IAxisProfileC* createCInterface() = 0;
  virtual AxisProfileCommand* getCommandInterface() = 0;
  virtual IAxisProfileStatusControlInternal* getStatusControlInterface() = 0;
  virtual IAxisProfileDiagMsgInternal* getDiagMsgInterface() = 0;
  virtual AxisProfileCyclicData* getCyclicDataInterface() = 0;
  virtual AxisProfileBootingConfig* getBootingConfigInterface() = 0;
  // Left pure by AxisProfile, so each concrete type has to define it before an object can be
  // created.
  virtual AxisProfileResult init() = 0;
  virtual AxisProfileMappingHandler* getMappingHandler() const = 0;
  virtual IFieldbusAdapter* getFieldbusAdapter() const = 0;
  virtual IScaling* getScaling() const = 0;
  virtual const char* getProfileName() = 0;
  virtual DriveProfileType getDriveProfileType() const = 0;
  virtual NetworkTechnology getNetworkTechnology() const = 0;
  // Both telegram methods take a bare buffer without a length, so the caller has to provide one
  // large enough for the mapping in use.
  virtual AxisProfileResult processDataAt(unsigned char* buffer) = 0;
  virtual AxisProfileResult processDataMdt(unsigned char* buffer) = 0;
  // Returns a modifiable reference, so a caller can append steps to the profile's own list.
  virtual std::vector<std::function<AxisProfileResult()>>& getInitMethods() = 0;
  virtual AxisProfileResult runAllAuxJobs() = 0;
  virtual AxisProfileResult regiesterAuxJob() = 0;
  virtual AxisProfileProbe* getProbeInterface() = 0;
  virtual AxisProfileResult setDriveNumber(unsigned char number) = 0;
  virtual unsigned char getDriveNumber() const = 0;
  virtual AxisProfileResult setProfileCategory(AxisProfileCategory category) = 0;
  virtual void resetRtInputData() = 0;
  virtual AxisProfileResult bootingReset() = 0;
  virtual void setCycleTimeToScaling(double seconds) = 0;
  virtual void resetFPUFlag() = 0;
};

// Shared base of the concrete profiles. It stays abstract and is built with the drive type and
// network technology already separated, as AxisProfileFactory::convertAxisProfileType delivers
// them.
class AxisProfile : public IAxisProfileInternal {
 public:
  AxisProfile(const std::string& name, AxisProfileType type, DriveProfileType driveType,
              NetworkTechnology technology);
  ~AxisProfile() override;
  // A copy would hold the same plain part pointers as the original, and deleteParts on both would
  // then meet the same objects twice.
  AxisProfile(const AxisProfile&) = delete;
  AxisProfile& operator=(const AxisProfile&) = delete;

  const IAxisProfileCommandC* getCommandInterfaceC() const override;
  const IAxisProfileStatusControlC* getStatusControlInterfaceC() const override;
  const IAxisProfileDiagMsgC* getDiagMsgInterfaceC() const override;
  const IAxisProfileCyclicDataC* getCyclicDataInterfaceC() const override;
  const IAxisProfileBootingConfigC* getBootingConfigInterfaceC() const override;
  AxisProfileResult setDeviceAddress(unsigned int address) override;
  unsigned int getDeviceAddress() const override { return m_info.deviceAddress; }
  AxisProfileType getProfileType() const override { return m_info.profileType; }
  AxisProfileDeviceScalingType getDeviceScalingType(AxisProfileDeviceValueType type) const override;
  // The base keeps no scaling strategy: the argument is ignored, the answer is APR_OK, and the
  // getter below returns a default configuration whatever was passed. A type with selectable
  // strategies has to override both.
  AxisProfileResult setProfileScalingStrategyCfg(const AxisProfileScalingStrategyCfg&) override { return APR_OK; }
  AxisProfileScalingStrategyCfg getProfileScalingStrategyCfg() const override { return {}; }
  const IAxisProfileProbeC* getProbeInterfaceC() const override;
  AxisProfileResult setDeviceName(const char* name) override {
    // Null is stored as an empty name, since assigning a null pointer to std::string is undefined.
    // getDeviceName therefore never returns null.
    m_deviceName = name != nullptr ? name : "";
    return APR_OK;
  }
  // The pointer belongs to the string member and may become invalid with the next setDeviceName,
  // so a caller that keeps the name has to copy it.
  const char* getDeviceName() const override { return m_deviceName.c_str(); }
  AxisProfileCategory getProfileCategory() override;
  void exeAsyncFunsNRT() override;
  IAxisProfileC* createCInterface() override;
  AxisProfileCommand* getCommandInterface() override { return m_command; }
  IAxisProfileStatusControlInternal* getStatusControlInterface() override { return m_statusControl; }
  IAxisProfileDiagMsgInternal* getDiagMsgInterface() override { return m_diagMsg; }
  AxisProfileCyclicData* getCyclicDataInterface() override { return m_cyclicData; }
  AxisProfileBootingConfig* getBootingConfigInterface() override { return m_bootingConfig; }
  AxisProfileMappingHandler* getMappingHandler() const override { return m_mappingHandler; }
  // The profile information keeps ownership of the adapter; the caller must not delete the
  // pointer.
  IFieldbusAdapter* getFieldbusAdapter() const override { return m_info.fieldbusAdapter.get(); }
  IScaling* getScaling() const override { return m_scaling; }
  const char* getProfileName() override { return m_info.profileName.c_str(); }
  DriveProfileType getDriveProfileType() const override { return m_driveProfileType; }
  NetworkTechnology getNetworkTechnology() const override { return m_networkTechnology; }
  std::vector<std::function<AxisProfileResult()>>& getInitMethods() override { return m_initMethods; }
  AxisProfileResult runAllAuxJobs() override;
  AxisProfileResult regiesterAuxJob() override;
  AxisProfileProbe* getProbeInterface() override { return m_probe; }
  AxisProfileResult setDriveNumber(unsigned char number) override {
    m_info.driveNumber = number;
    return APR_OK;
  }
  unsigned char getDriveNumber() const override { return m_info.driveNumber; }
  AxisProfileResult setProfileCategory(AxisProfileCategory category) override;
  void resetRtInputData() override;
  AxisProfileResult bootingReset() override;
  void setCycleTimeToScaling(double seconds) override;
  void resetFPUFlag() override;

  // The component's state word, seen by the cyclic data part and by the
  // profile's own checks (a strategy or a category changes only in
  // Configuration).
  AxisProfileResult setStateMachineStatus(const StateMachineState* state);

 protected:
  // Copies the mapped inputs into the input image and the output image into
  // the mapped outputs; 0xF0000007 when an entry has no field.
  // Only the ids in the masks (bit n: id n) have a place on the profile type.
  [[gnu::visibility("hidden")]] AxisProfileResult copyInputs(const unsigned char* buffer, uint64_t inputIds);
  // The mask has 32 bits where the one for inputs has 64, so output ids end at 31 and input ids at
  // 63. A mask of 0x5 has bits 0 and 2 set and so admits ids 0 and 2.
  [[gnu::visibility("hidden")]] AxisProfileResult copyOutputs(unsigned char* buffer, uint32_t outputIds);
  // Files the parts under their keys in the order given; a refused (null) part
  // is not looked at.
  [[gnu::visibility("hidden")]] void registerParts(std::initializer_list<std::pair<AxisProfileSharingInterfaceType, IAxisProfileSharing*>> parts);
  // The parts are plain pointers and are not freed by their members going out of scope. Pointers
  // handed out by the getters must not be used once this has run.
  [[gnu::visibility("hidden")]] void deleteParts();

  std::string m_deviceName;
  IScaling* m_scaling = nullptr;
  // The cyclic data part and the asynchronous handler take such an information object by
  // reference, so parts built on this one must be gone before it is destroyed.
  ProfileBasicInfo m_info;
  AxisProfileCommand* m_command = nullptr;
  IAxisProfileStatusControlInternal* m_statusControl = nullptr;
  IAxisProfileDiagMsgInternal* m_diagMsg = nullptr;
  AxisProfileCyclicData* m_cyclicData = nullptr;
  AxisProfileBootingConfig* m_bootingConfig = nullptr;
  AxisProfileMappingHandler* m_mappingHandler = nullptr;
  AxisProfileSharingHandler* m_sharingHandler = nullptr;
  AuxJobHandler* m_auxJobHandler = nullptr;
  AxisProfileProbe* m_probe = nullptr;
  AxisProfileAsyncHandler* m_asyncHandler = nullptr;
  // A cyclic data part bound to this variable follows any change of it, so a new adapter needs to
  // be complete before it is stored here.
  ICategoryAdapter* m_categoryAdapter = nullptr;
  // This and the network technology have no default value, so the constructor has to set both.
  DriveProfileType m_driveProfileType;
  NetworkTechnology m_networkTechnology;
  std::vector<std::function<AxisProfileResult()>> m_initMethods;
  std::unique_ptr<MutexHelper> m_mutex;
  // Both images are value-initialized, so a read before the first exchange finds defined contents.
  AcknowledgeTelegram m_at{};
  MasterDataTelegram m_mdt{};
  const StateMachineState* m_state = nullptr;
};

// Holds no state, as all its methods are static. Each returns a result code and delivers any
// product through a parameter, so a caller has to check the code before using the output.
class AxisProfileFactory {
 public:
  static AxisProfileResult createProfile(const std::string& name, AxisProfileType type, IAxisProfileInternal** out);
  // Splits one profile type into two separate values, which checkRequestedProfile can then compare
  // with the type they are meant to belong to.
  static AxisProfileResult convertAxisProfileType(AxisProfileType type, DriveProfileType& drive,
                                                  NetworkTechnology& technology);
  static AxisProfileResult checkRequestedProfile(AxisProfileType type, DriveProfileType drive,
                                                 NetworkTechnology technology);
  // The lists depend on category and type together, so a change of category calls for a fresh
  // input list and output list.
  static AxisProfileResult getInputMappingValueIDList(InputMappingTable& out, AxisProfileCategory category,
                                                      AxisProfileType type);
  static AxisProfileResult getOutputMappingValueIDList(OutputMappingTable& out, AxisProfileCategory category,
                                                       AxisProfileType type);
};

}  // namespace comm::axisprofile
