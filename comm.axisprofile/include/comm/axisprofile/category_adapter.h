/*
 * Exchanges cyclic actual and command values, digital inputs, safety mode and user PDO data with a
 * device through one virtual interface, with one branch for drives and one for encoders. The
 * shared base keeps references to the profile info and the scaling pointer beside pointers to the
 * two images; the drive branch splits once more by how command values are written. Values read
 * come back through out parameters while the return value reports the outcome. The sharing handler
 * is handed in with each device call and is not stored. A static helper, independent of the
 * adapters, answers which mapping items a category needs.
 */
#pragma once
// The category adapter of a profile: the one place where the motion
// kernel's cyclic values meet the raw values of the profile's two images.
// Drives convert through the scaling; an encoder gives raw position and
// velocity only and refuses the rest.

#include <cstdint>

#include "comm/axisprofile/axisprofile_c.h"
#include "comm/axisprofile/profile_records.h"
#include "comm/axisprofile/sharing_handler.h"
#include "comm/axisprofile/state_machine.h"

namespace comm::axisprofile {

// The part types appear in the signatures as pointers, so declarations are enough; code that
// dereferences a part must include its definition.
class AxisProfileCommand;
class IAxisProfileStatusControlInternal;
class IAxisProfileDiagMsgInternal;
class AxisProfileBootingConfig;
class AxisProfileProbe;

// Callers can work through this type without asking for the category first: what a category cannot
// serve shows up as a null interface or in the return value.
class ICategoryAdapter {
 public:
  virtual ~ICategoryAdapter() = default;
  // Test the returned table for null before use: the encoder answers null from all five of these
  // getters.
  virtual const IAxisProfileCommandC* getCommandInterfaceC(const AxisProfileCommand* part) const = 0;
  virtual const IAxisProfileStatusControlC* getStatusControlInterfaceC(
      const IAxisProfileStatusControlInternal* part) const = 0;
  virtual const IAxisProfileDiagMsgC* getDiagMsgInterfaceC(const IAxisProfileDiagMsgInternal* part) const = 0;
  // Unlike its four neighbours this getter takes a non-const part, so a part reached through a
  // const pointer cannot be passed.
  virtual const IAxisProfileBootingConfigC* getBootingConfigInterfaceC(AxisProfileBootingConfig* part) const = 0;
  virtual const IAxisProfileProbeC* getProbeInterfaceC(const AxisProfileProbe* part) const = 0;
  // The bool carries no reason, so an explanation for false has to travel through info; do not
  // rely on info after true, as the encoder leaves it unwritten.
  virtual bool checkActualValueAvailabilityNRT(IAxisProfileSharingHandler* handler, AxisProfileValueTypeID type,
                                               DataAccessErrorInfo& info) = 0;
  // The state is handed in for each call and is const, so the adapter can consult it but not
  // change it through this pointer.
  virtual AxisProfileResult getActualValuesDevice(IAxisProfileSharingHandler* handler, const StateMachineState* state,
                                                  ActualValuesDevice* values) = 0;
  virtual AxisProfileResult setCommandValuesDevice(IAxisProfileSharingHandler* handler,
                                                   const CommandValuesDevice& values) = 0;
  // The bit travels through value and the outcome through the result, which keeps a bit that is 0
  // apart from a failed read.
  virtual AxisProfileResult getDigitalInputValueBit(IAxisProfileSharingHandler* handler, DigitalInputValueBitType type,
                                                    bool& value) = 0;
  virtual AxisProfileCategory getProfileCategory() const = 0;
  // State comes first and handler second, the reverse of getActualValuesDevice(); mind this when
  // copying a call from one to the other.
  virtual AxisProfileResult getSafetyOperationMode(const StateMachineState* state, IAxisProfileSharingHandler* handler,
                                                   SafetyOperationMode& mode) = 0;
  // The index is 8 bits wide and a wider number is cut on conversion: 256 arrives as 0 and 257 as
  // 1. Check the range before the call, because the callee cannot notice the loss.
  virtual AxisProfileResult getSingleUserPDODataFromDevice(IAxisProfileSharingHandler* handler, uint8_t index,
                                                           UserPDODataInfo& info) = 0;
  virtual AxisProfileResult setSingleUserPDODataToDevice(IAxisProfileSharingHandler* handler, uint8_t index,
                                                         const UserPDODataInfo& info) = 0;
  // There is no error code here, so false is the whole answer. Each direction has its own query;
  // do not take the answer for one as the answer for the other.
  virtual bool checkSingleUserPDOActiveFromDevice(IAxisProfileSharingHandler* handler, uint8_t index) = 0;
  virtual bool checkSingleUserPDOActiveToDevice(IAxisProfileSharingHandler* handler, uint8_t index) = 0;
};

// Still abstract, as it implements the category query alone. It owns nothing it refers to: the
// info object, the scaling pointer variable and both images must outlive the adapter.
class CategoryAdapter : public ICategoryAdapter {
 public:
  // The scaling argument must be a pointer variable that lives on, since a nullptr literal or a
  // temporary does not bind to this reference. The body is empty, so null image pointers are
  // stored unchecked.
  CategoryAdapter(const ProfileBasicInfo& info, IScaling*& scaling, const AcknowledgeTelegram* at,
                  MasterDataTelegram* mdt, AxisProfileCategory category)
      : m_info(info), m_scaling(scaling), m_at(at), m_mdt(mdt), m_category(category) {}
  AxisProfileCategory getProfileCategory() const override { return m_category; }

 protected:
  // Refers to the caller's object, so later changes to the profile info are visible here, while
  // const keeps the adapter from making them.
  const ProfileBasicInfo& m_info;
  // Refers to the owner's pointer instead of copying it: when the owner switches it from scaling A
  // to scaling B, the next read here yields B. A copy kept across cycles would go on using A.
  IScaling*& m_scaling;
  // Const, in contrast to m_mdt, so an adapter can read this image but not write it through this
  // member.
  const AcknowledgeTelegram* m_at;
  MasterDataTelegram* m_mdt;
  AxisProfileCategory m_category;
};

// Cannot be instantiated itself, because setCommandValuesDevice() stays pure; each concrete drive
// type has to supply it.
class CategoryAdapterDrive : public CategoryAdapter {
 public:
  CategoryAdapterDrive(const ProfileBasicInfo& info, IScaling*& scaling, const AcknowledgeTelegram* at,
                       MasterDataTelegram* mdt)
      : CategoryAdapter(info, scaling, at, mdt, CATEGORY_DRIVE) {}

  const IAxisProfileCommandC* getCommandInterfaceC(const AxisProfileCommand* part) const override;
  const IAxisProfileStatusControlC* getStatusControlInterfaceC(
      const IAxisProfileStatusControlInternal* part) const override;
  const IAxisProfileDiagMsgC* getDiagMsgInterfaceC(const IAxisProfileDiagMsgInternal* part) const override;
  const IAxisProfileBootingConfigC* getBootingConfigInterfaceC(AxisProfileBootingConfig* part) const override;
  const IAxisProfileProbeC* getProbeInterfaceC(const AxisProfileProbe* part) const override;
  bool checkActualValueAvailabilityNRT(IAxisProfileSharingHandler* handler, AxisProfileValueTypeID type,
                                       DataAccessErrorInfo& info) override {
    // The callee is not virtual, so a drive type that needs another availability rule must
    // override this method; redefining checkIfMatchLimitation() would not change this call.
    return checkIfMatchLimitation(handler, type, info);
  }
  AxisProfileResult getActualValuesDevice(IAxisProfileSharingHandler* handler, const StateMachineState* state,
                                          ActualValuesDevice* values) override;
  AxisProfileResult getDigitalInputValueBit(IAxisProfileSharingHandler* handler, DigitalInputValueBitType type,
                                            bool& value) override;
  AxisProfileResult getSafetyOperationMode(const StateMachineState* state, IAxisProfileSharingHandler* handler,
                                           SafetyOperationMode& mode) override;
  AxisProfileResult getSingleUserPDODataFromDevice(IAxisProfileSharingHandler* handler, uint8_t index,
                                                   UserPDODataInfo& info) override;
  AxisProfileResult setSingleUserPDODataToDevice(IAxisProfileSharingHandler* handler, uint8_t index,
                                                 const UserPDODataInfo& info) override;
  bool checkSingleUserPDOActiveFromDevice(IAxisProfileSharingHandler* handler, uint8_t index) override;
  bool checkSingleUserPDOActiveToDevice(IAxisProfileSharingHandler* handler, uint8_t index) override;

  bool checkIfMatchLimitation(IAxisProfileSharingHandler* handler, AxisProfileValueTypeID type,
                              DataAccessErrorInfo& info);
  // Takes no state, unlike getSafetyOperationMode(), so a decision that depends on the state
  // machine has to be made by the caller.
  AxisProfileResult checkSafetyOperationMode(IAxisProfileSharingHandler* handler, SafetyOperationMode& mode);
  // Returns the status by value without a result code, so a problem can be told to the caller only
  // by one of the status values.
  TorqueVelocityLimitStatus getAnalyzedTorqueVelLimitStatus(IAxisProfileSharingHandler* handler) const;

 protected:
  // The five conversions shared by both drive types; the position less the
  // home offset. A non-finite position or velocity is refused with
  // 0xF0000032 and leaves the image as it was.
  [[gnu::visibility("hidden")]] AxisProfileResult writeConvertedCommandValues(const CommandValuesDevice& values);
};

// Differs from its base in the command write alone. Reading, limits, safety mode and user data are
// inherited, so a change to them in the base reaches this type and the SoE one together.
class DriveCategoryAdapterCoE : public CategoryAdapterDrive {
 public:
  using CategoryAdapterDrive::CategoryAdapterDrive;
  // The shared conversion writeConvertedCommandValues() has no handler parameter, so whatever
  // depends on the handler belongs in this override.
  AxisProfileResult setCommandValuesDevice(IAxisProfileSharingHandler* handler,
                                           const CommandValuesDevice& values) override;
};

// Adds no fields and takes the same four constructor arguments as the CoE type, so the two can be
// exchanged where an adapter is created.
class DriveCategoryAdapterSoE : public CategoryAdapterDrive {
 public:
  using CategoryAdapterDrive::CategoryAdapterDrive;
  AxisProfileResult setCommandValuesDevice(IAxisProfileSharingHandler* handler,
                                           const CommandValuesDevice& values) override;
};

// Derives from the common base and not from the drive adapter, so the drive's limit checks and
// command conversions are out of reach here.
class CategoryAdapterEncoder : public CategoryAdapter {
 public:
  CategoryAdapterEncoder(const ProfileBasicInfo& info, IScaling*& scaling, const AcknowledgeTelegram* at,
                         MasterDataTelegram* mdt)
      : CategoryAdapter(info, scaling, at, mdt, CATEGORY_ENCODER) {}
  const IAxisProfileCommandC* getCommandInterfaceC(const AxisProfileCommand*) const override { return nullptr; }
  const IAxisProfileStatusControlC* getStatusControlInterfaceC(
      const IAxisProfileStatusControlInternal*) const override {
    return nullptr;
  }
  const IAxisProfileDiagMsgC* getDiagMsgInterfaceC(const IAxisProfileDiagMsgInternal*) const override {
    return nullptr;
  }
  const IAxisProfileBootingConfigC* getBootingConfigInterfaceC(AxisProfileBootingConfig*) const override {
    return nullptr;
  }
  const IAxisProfileProbeC* getProbeInterfaceC(const AxisProfileProbe*) const override { return nullptr; }
  bool checkActualValueAvailabilityNRT(IAxisProfileSharingHandler*, AxisProfileValueTypeID,
                                       DataAccessErrorInfo&) override {
    // Answers true for whatever type is asked, without touching the handler or info. Take it as no
    // objection, not as a promise that getActualValuesDevice() fills that value.
    return true;
  }
  AxisProfileResult getActualValuesDevice(IAxisProfileSharingHandler* handler, const StateMachineState* state,
                                          ActualValuesDevice* values) override;
  AxisProfileResult setCommandValuesDevice(IAxisProfileSharingHandler* handler,
                                           const CommandValuesDevice& values) override;
  AxisProfileResult getDigitalInputValueBit(IAxisProfileSharingHandler* handler, DigitalInputValueBitType type,
                                            bool& value) override;
  AxisProfileResult getSafetyOperationMode(const StateMachineState* state, IAxisProfileSharingHandler* handler,
                                           SafetyOperationMode& mode) override;
  AxisProfileResult getSingleUserPDODataFromDevice(IAxisProfileSharingHandler* handler, uint8_t index,
                                                   UserPDODataInfo& info) override;
  AxisProfileResult setSingleUserPDODataToDevice(IAxisProfileSharingHandler* handler, uint8_t index,
                                                 const UserPDODataInfo& info) override;
  bool checkSingleUserPDOActiveFromDevice(IAxisProfileSharingHandler* handler, uint8_t index) override;
  bool checkSingleUserPDOActiveToDevice(IAxisProfileSharingHandler* handler, uint8_t index) override;
};

// Which mapping values a category and profile type offer and require.
class CategoryMappingHelper {
 public:
  // The four list queries take the category alone, so their result cannot reflect differences
  // between profile types.
  static AxisProfileResult getAvailableInputMappingItems(AxisProfileCategory category,
                                                         std::vector<InputMappingValueID>& out);
  static AxisProfileResult getAvailableOutputMappingItems(AxisProfileCategory category,
                                                          std::vector<OutputMappingValueID>& out);
  static AxisProfileResult getMandatoryInputMappingItems(AxisProfileCategory category,
                                                         std::vector<InputMappingValueID>& out);
  static AxisProfileResult getMandatoryOutputMappingItems(AxisProfileCategory category,
                                                          std::vector<OutputMappingValueID>& out);
  // The profile type counts here too, so ask this for a concrete profile instead of searching the
  // mandatory list, which does not know the type.
  static bool checkInputMappingItemRequired(AxisProfileCategory category, AxisProfileType type,
                                            InputMappingValueID id);
  static bool checkOutputMappingItemRequired(AxisProfileCategory category, AxisProfileType type,
                                             OutputMappingValueID id);
  static MappingGroup getInputMappingGroup(AxisProfileCategory category, AxisProfileType type, InputMappingValueID id);
  static MappingGroup getOutputMappingGroup(AxisProfileCategory category, AxisProfileType type,
                                            OutputMappingValueID id);
};

}  // namespace comm::axisprofile
