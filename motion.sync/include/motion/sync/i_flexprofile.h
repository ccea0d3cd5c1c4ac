#pragma once
// The flex profile as its users see it: the data of the motion-law
// library's profile in four groups, its editing, validation into the
// library and execution by the line shaft. Flexprofile is the only
// implementation.

#include <cstdint>
#include <string>
#include <vector>

#include "motion/flexprofile/fml_profile.h"
#include "motion/sync/flexprofile_types.h"

namespace motion::core::dia {
class IDia;
}
namespace motion::core::cmd {
class ICmdFrame;
}

namespace motion::sync {

class IDiagCollector;

class IFlexprofile {
 public:
  virtual ~IFlexprofile() = default;
  virtual std::uint32_t init(motion::core::dia::IDia* dia, const std::string& uri) = 0;
  virtual IFlexprofile& operator=(const IFlexprofile& other) = 0;
  virtual FML_ProfileState getProfileState() const = 0;
  virtual FML_ElsState getElsState() const = 0;
  virtual void getActiveGroup(std::string& name) const = 0;
  virtual std::uint32_t getActiveSegment(std::uint32_t& segment) const = 0;
  virtual void getActivePointTable(std::string& name) const = 0;
  virtual std::uint32_t getAccessState(const std::string& name, data::FlexProfileAccess& state, const std::string& source, DiagDataRT& diag) const = 0;
  virtual std::uint32_t getAccessState(const std::string& name, std::string& text, const std::string& source, DiagDataRT& diag) const = 0;
  virtual bool isDoneInSingleMode() const = 0;
  virtual bool isWaitForSwitchPos() const = 0;
  virtual bool isSwitchPosReached() const = 0;
  virtual void updateMasterPosition(double pos) = 0;
  virtual void updateSlavePosition(double pos) = 0;
  virtual void updateAddControllerPosition(double pos) = 0;
  virtual void updateAddControllerFineadjust(double value) = 0;
  virtual void setConditionControl(std::uint64_t mask) = 0;
  virtual void getConditionStatus(std::uint64_t& status) const = 0;
  virtual std::uint32_t calculate(double& out1, double& out2, double& out3, unsigned int& status, DiagDataRT& diag) = 0;
  virtual std::uint32_t startEls(FML_ElsStart& start, DiagDataRT& diag) = 0;
  virtual std::uint32_t stopEls(DiagDataRT& diag) = 0;
  virtual void setMasterModulo(double value) = 0;
  virtual void setSlaveModulo(double value) = 0;
  virtual void setMasterModuloMode(bool on) = 0;
  virtual void setSlaveModuloMode(bool on) = 0;
  virtual void setMasterPosUnit(motion::core::Unit unit) = 0;
  virtual void setMasterVelUnit(motion::core::Unit unit) = 0;
  virtual void abortFlexprofile(motion::core::cmd::ICmdFrame* cmdFrame) = 0;
  virtual std::uint32_t releaseAfterTransition(DiagDataRT& diag) = 0;
  virtual void setCycleTime(std::uint32_t microseconds) = 0;
  virtual void setTimeMaster(std::uint32_t value) = 0;
  virtual void getTimeMaster(std::uint32_t& value) const = 0;
  virtual void getCurrentProfileMasterPos(double& pos) const = 0;
  virtual double getCurrentSlavePosAbsolute() const = 0;
  virtual double getEffMasterVelocity() const = 0;
  virtual std::uint32_t configCamIn(unsigned groupIndex, unsigned camTableId, const std::string& pointTableName, DiagDataRT& diag) = 0;
  virtual std::uint32_t validate(const std::string& name, const std::string& source, IDiagCollector& collector) = 0;
  virtual std::uint32_t isEditable(const std::string& name, bool& editable, const std::string& source, DiagDataRT& diag) const = 0;
  virtual std::uint32_t addSegment(const std::string& name, const ::FML_SegmentDescriptor& descriptor, const FlexprofileSegmentAddData& addData, const std::string& source, DiagDataRT& diag) = 0;
  virtual std::uint32_t setGroupSegments(const std::string& name, const std::vector<::FML_SegmentDescriptor>& descriptors, const std::vector<FlexprofileSegmentAddData>& addData, const std::string& source, DiagDataRT& diag) = 0;
  virtual std::uint32_t getGroupSegments(const std::string& name, std::vector<::FML_SegmentDescriptor>& descriptors, std::vector<FlexprofileSegmentAddData>& addData, const std::string& source, DiagDataRT& diag) const = 0;
  virtual std::uint32_t removeGroupSegments(const std::string& name, const std::string& source, DiagDataRT& diag) = 0;
  virtual std::uint32_t setSegmentToFlexLib(const std::string& name, const ::FML_SegmentDescriptor& descriptor, const FlexprofileSegmentAddData& addData, const std::string& source, DiagDataRT& diag) = 0;
  virtual std::uint32_t setGroupEvents(const std::string& name, const std::vector<::FML_EventDescriptor>& descriptors, const std::vector<FlexprofileEventAddData>& addData, const std::string& source, DiagDataRT& diag) = 0;
  virtual std::uint32_t getGroupEvents(const std::string& name, std::vector<::FML_EventDescriptor>& descriptors, std::vector<FlexprofileEventAddData>& addData, const std::string& source, DiagDataRT& diag) const = 0;
  virtual std::uint32_t setMasterAxisRefVel(const std::string& name, double refVel, const std::string& source, DiagDataRT& diag) = 0;
  virtual std::uint32_t getMasterAxisRefVel(const std::string& name, double& refVel, const std::string& source, DiagDataRT& diag) const = 0;
  virtual std::uint32_t setCurveSmithProfileData(const std::string& name, const std::string& data, const std::string& source, DiagDataRT& diag) = 0;
  virtual std::uint32_t getCurveSmithProfileData(const std::string& name, std::string& data, const std::string& source, DiagDataRT& diag) const = 0;
  virtual std::uint32_t setGroup(const std::string& name, const FlexprofileGroupData& groupData, const std::string& source, IDiagCollector& collector) = 0;
  virtual std::uint32_t getGroup(const std::string& name, FlexprofileGroupData& groupData, const std::string& source, DiagDataRT& diag) const = 0;
  virtual std::uint32_t createGroup(const std::string& name, const std::string& source, DiagDataRT& diag) = 0;
  virtual std::uint32_t deleteGroup(const std::string& name, const std::string& source, DiagDataRT& diag) = 0;
  virtual std::uint32_t deleteGroups(const std::string& source, DiagDataRT& diag) = 0;
  virtual void getAllGroupNames(std::vector<std::string>& names) const = 0;
  virtual std::uint32_t setCamSegmentToFlexLib(const std::string& source, DiagDataRT& diag) = 0;
  virtual std::uint32_t setGroupUnitData(const std::string& name, const FlexprofileGroupUnitsData& units, const std::string& source, DiagDataRT& diag) = 0;
  virtual std::uint32_t getGroupUnitData(const std::string& name, FlexprofileGroupUnitsData& units, const std::string& source, DiagDataRT& diag) const = 0;
};

}  // namespace motion::sync
