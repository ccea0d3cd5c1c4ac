/*
 * Joins an editing side, which addresses groups by name, with a cycle side, which drives the
 * motion-law library's objects. After init, content comes in through setGroup or the setters for
 * single parts, validate checks it, and the cycle locks a group, starts it, calls calculate and
 * releases it again. Both sides share the group slots and meet in the access state. Most failures
 * travel in a DiagDataRT supplied by the caller, while validate and setGroup take a collector
 * because one call can yield several findings.
 */
#pragma once
// The per-axis flex profile: up to four groups of motion-law segments and
// events. Each group's access state, changed only by compare-and-swap, is
// the one guard between editing, validation and the cycle's run.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "motion/flexprofile/fml_profile.h"
#include "motion/sync/flexprofile_types.h"
#include "motion/sync/i_flexprofile.h"

namespace motion::flexprofile {
// Only pointers to these are kept, so incomplete types are enough here; a source file that calls
// their methods needs the full definitions.
class IEls;
class IGear;
class IProfile;
}  // namespace motion::flexprofile

namespace motion::core::dia {
class IDia;
}
namespace motion::core::cmd {
class ICmdFrame;
}

namespace motion::sync {

class IDiagCollector;
// Incomplete is enough even for the shared_ptr member: its deleter is fixed where the pointer is
// first made, not where this class is destroyed.
class ICamTableMgr;

class Flexprofile : public IFlexprofile {
 public:
  // Leaves every group absent, the library pointers null and both run indexes at -1; init has to
  // follow before a run.
  Flexprofile() = default;
  // Groups only, no library objects: for the editing side alone.
  explicit Flexprofile(motion::core::dia::IDia* dia);
  ~Flexprofile() override;
  // A copy is made in steps instead: construct, init, then assign. Assignment is declared to carry
  // the groups over, whereas the library objects belong to one profile.
  Flexprofile(const Flexprofile&) = delete;

  // Binds the object to the motion-law library and creates the groups "0"
  // to "3"; may be called again and then replaces the library objects.
  std::uint32_t init(motion::core::dia::IDia* dia, const std::string& uri) override;
  // Copies every group of `other`; a group valid there is validated here.
  IFlexprofile& operator=(const IFlexprofile& other) override;
  // Needed beside the interface overload: the atomic members make the implicit copy assignment
  // deleted, and for two Flexprofile operands that deleted version would be the better match and
  // stop the build.
  Flexprofile& operator=(const Flexprofile& other);
  // Test results with flex_result::failed, not against zero: OK is 0x00990000, while a code such
  // as 0xF099000B has its top bit set, is negative as a signed 32-bit value and so counts as
  // failed.
  std::uint32_t validate(const std::string& name, const std::string& source, IDiagCollector& collector) override;
  std::uint32_t setSegmentToFlexLib(const std::string& name, const ::FML_SegmentDescriptor& descriptor,
                                            const FlexprofileSegmentAddData& addData, const std::string& source,
                                            DiagDataRT& diag) override;
  std::uint32_t setCamSegmentToFlexLib(const std::string& source, DiagDataRT& diag) override;
  // Fills diag but does not report: the caller does.
  std::uint32_t configCamIn(unsigned groupIndex, unsigned camTableId, const std::string& pointTableName,
                                    DiagDataRT& diag) override;

  // Run control, called from the axis' cycle; failures fill diag and are
  // reported by the calling command.
  std::uint32_t lockForRun(std::uint32_t groupKey, DiagDataRT& diag, bool switchOnPosition);
  // Has to follow a successful lockForRun, since a group locked for a run is refused for deletion
  // until its state is changed back.
  std::uint32_t releaseAfterRun(DiagDataRT& diag);
  std::uint32_t releaseAfterTransition(DiagDataRT& diag) override;
  std::uint32_t startEls(FML_ElsStart& start, DiagDataRT& diag) override;
  std::uint32_t stopEls(DiagDataRT& diag) override;
  void abortFlexprofile(motion::core::cmd::ICmdFrame* cmdFrame) override;
  std::uint32_t calculate(double& out1, double& out2, double& out3, unsigned int& status, DiagDataRT& diag) override;

  FML_ProfileState getProfileState() const override;
  FML_ElsState getElsState() const override;
  std::uint32_t getActiveSegment(std::uint32_t& segment) const override;
  bool isDoneInSingleMode() const override;
  bool isWaitForSwitchPos() const override;
  bool isSwitchPosReached() const override;
  void updateMasterPosition(double pos) override;
  void updateSlavePosition(double pos) override;
  void updateAddControllerPosition(double pos) override;
  void updateAddControllerFineadjust(double value) override;
  void setConditionControl(std::uint64_t mask) override;
  void getConditionStatus(std::uint64_t& status) const override;
  void setMasterModulo(double value) override;
  void setSlaveModulo(double value) override;
  void setMasterModuloMode(bool on) override;
  void setSlaveModuloMode(bool on) override;
  // Relaxed order suffices because each unit stands alone and guards no other data. A reader
  // between the two setters can still see the new position unit together with the old velocity
  // unit.
  void setMasterPosUnit(motion::core::Unit unit) override { m_masterPosUnit.store(unit, std::memory_order_relaxed); }
  void setMasterVelUnit(motion::core::Unit unit) override { m_masterVelUnit.store(unit, std::memory_order_relaxed); }
  void setCycleTime(std::uint32_t microseconds) override;
  void setTimeMaster(std::uint32_t value) override;
  void getTimeMaster(std::uint32_t& value) const override;
  void getCurrentProfileMasterPos(double& pos) const override;
  double getCurrentSlavePosAbsolute() const override;
  void getActiveGroup(std::string& name) const override;
  void getActivePointTable(std::string& name) const override;
  double getEffMasterVelocity() const override;
  void registerFlexprofileDataProviders();
  void unregisterFlexprofileDataProviders();
  static void setTrace();

  // A kernel unit such as deg/s holds scale and time in one number, while the library takes them
  // as two values, hence two outputs.
  static std::uint32_t convertMotionUnitToFlexprofileUnit(motion::core::Unit unit, FML_UnitScale& scale,
                                                          FML_UnitTime& time);
  // User law numbers run from 0 to 38, with 39 for the point table. They are a numbering of their
  // own, so a number goes through this mapping rather than a cast to the library's type.
  static std::uint32_t getFlexprofileLawForUserLaw(FlexProfileSegmentLawType law, FML_SegmentLawType& lawType);
  static void convertDiagLibFlexprofile(FML_Result result, DiagDataRT& diag);

  // Groups: the names "0" to "3".
  std::uint32_t createGroup(const std::string& name, const std::string& source, DiagDataRT& diag) override;
  // A group locked for a run, for editing or in validation is refused with
  // the access-state diagnosis and stays.
  std::uint32_t deleteGroup(const std::string& name, const std::string& source, DiagDataRT& diag) override;
  // All or nothing: one group in use keeps every group.
  std::uint32_t deleteGroups(const std::string& source, DiagDataRT& diag) override;
  void getAllGroupNames(std::vector<std::string>& names) const override;

  std::uint32_t addSegment(const std::string& name, const ::FML_SegmentDescriptor& descriptor,
                                   const FlexprofileSegmentAddData& addData, const std::string& source,
                                   DiagDataRT& diag) override;
  // The two vectors run in parallel: entry i of both describes the same segment, so they need the
  // same length and order. The additional data holds what the library's descriptor is not used for
  // here: the table name, the text and the user law number.
  std::uint32_t setGroupSegments(const std::string& name,
                                         const std::vector<::FML_SegmentDescriptor>& descriptors,
                                         const std::vector<FlexprofileSegmentAddData>& addData,
                                         const std::string& source, DiagDataRT& diag) override;
  std::uint32_t getGroupSegments(const std::string& name,
                                         std::vector<::FML_SegmentDescriptor>& descriptors,
                                         std::vector<FlexprofileSegmentAddData>& addData, const std::string& source,
                                         DiagDataRT& diag) const override;
  std::uint32_t removeGroupSegments(const std::string& name, const std::string& source, DiagDataRT& diag) override;
  // Parallel vectors as for the segments: the tag and text at position i belong to the event
  // descriptor at position i.
  std::uint32_t setGroupEvents(const std::string& name,
                                       const std::vector<::FML_EventDescriptor>& descriptors,
                                       const std::vector<FlexprofileEventAddData>& addData, const std::string& source,
                                       DiagDataRT& diag) override;
  std::uint32_t getGroupEvents(const std::string& name,
                                       std::vector<::FML_EventDescriptor>& descriptors,
                                       std::vector<FlexprofileEventAddData>& addData, const std::string& source,
                                       DiagDataRT& diag) const override;
  std::uint32_t setMasterAxisRefVel(const std::string& name, double refVel, const std::string& source,
                                            DiagDataRT& diag) override;
  std::uint32_t getMasterAxisRefVel(const std::string& name, double& refVel, const std::string& source,
                                            DiagDataRT& diag) const override;
  std::uint32_t setCurveSmithProfileData(const std::string& name, const std::string& data,
                                                 const std::string& source, DiagDataRT& diag) override;
  std::uint32_t getCurveSmithProfileData(const std::string& name, std::string& data,
                                                 const std::string& source, DiagDataRT& diag) const override;
  std::uint32_t setGroupUnitData(const std::string& name, const FlexprofileGroupUnitsData& units,
                                         const std::string& source, DiagDataRT& diag) override;
  std::uint32_t getGroupUnitData(const std::string& name, FlexprofileGroupUnitsData& units,
                                         const std::string& source, DiagDataRT& diag) const override;
  // Takes the group's whole content at once: segments, events, reference velocity, profile data
  // and units. A part left at its default in groupData is therefore handed over as that default,
  // for example a reference velocity of 1.0; to change one part, use its own setter or start from
  // getGroup.
  std::uint32_t setGroup(const std::string& name, const FlexprofileGroupData& groupData,
                                 const std::string& source, IDiagCollector& collector) override;
  std::uint32_t getGroup(const std::string& name, FlexprofileGroupData& groupData, const std::string& source,
                                 DiagDataRT& diag) const override;
  // A snapshot only: the cycle or another editor may swap the state right after the call. Use it
  // for display, and let the operation itself find out whether the group is available.
  std::uint32_t getAccessState(const std::string& name, data::FlexProfileAccess& state,
                                       const std::string& source, DiagDataRT& diag) const override;
  std::uint32_t getAccessState(const std::string& name, std::string& text, const std::string& source,
                                       DiagDataRT& diag) const override;
  // Like getAccessState, the answer can be outdated on return, so a true does not reserve the
  // group for a following edit.
  std::uint32_t isEditable(const std::string& name, bool& editable, const std::string& source,
                                   DiagDataRT& diag) const override;

  // Group name "0" to "3" to its index; false for every other text.
  static bool validateGroupName(const std::string& name, unsigned& index);

 protected:
  friend struct FlexprofileTestAccess;

  // The atomic makes this type neither copyable nor movable, which is why groups sit in a fixed
  // array and are copied by content.
  struct FlexprofileGroup {
    std::string name;
    FlexprofileGroupData content;
    // Starts as INVALID, so a group that has never been validated cannot pass for a valid one.
    std::atomic<std::uint32_t> accessState{data::INVALID};
  };

  // A group's slot; present is published after the content is written.
  struct GroupSlot {
    // False at first, so a well-formed name such as "2" still finds no group until that group is
    // created.
    std::atomic<bool> present{false};
    FlexprofileGroup group;
  };

  // Hidden visibility keeps this symbol out of the library's exports: code in another shared
  // object cannot link to it, unlike checkAndSetAccessState or lockForEdit.
  [[gnu::visibility("hidden")]] FlexprofileGroup* findGroup(const std::string& name, DiagDataRT& diag) const;
  [[gnu::visibility("hidden")]] std::uint32_t invalidGroup(const std::string& name, DiagDataRT& diag) const;
  // Succeeds only while the state still equals expected. If a run and an edit both start from
  // VALID (4), the first swap writes 1 or 0 and the second no longer finds 4, so exactly one of
  // them gets the group.
  std::uint32_t checkAndSetAccessState(FlexprofileGroup& group, std::uint32_t expected, std::uint32_t desired,
                                       DiagDataRT& diag) const;
  // Takes no expected state because an idle group can be UNVALIDATED, VALID or INVALID; the states
  // that mark a holder are the ones to refuse.
  std::uint32_t lockForEdit(FlexprofileGroup& group, DiagDataRT& diag) const;
  // Each successful lockForEdit needs this call, on error paths too; otherwise the group stays
  // LOCKED_FOR_EDIT and later edits and deletions are refused.
  std::uint32_t releaseAfterEdit(FlexprofileGroup& group, DiagDataRT& diag) const;
  // The body is not in this header, so only a source file that has it can instantiate the
  // template. The deduced type accepts a capturing lambda without the cost of a std::function.
  template <typename Change>
  std::uint32_t callEditMethodLock(Change&& change, FlexprofileGroup& group, DiagDataRT& diag);
  [[gnu::visibility("hidden")]] std::uint32_t checkSegmentCount(const std::string& name, std::size_t count, DiagDataRT& diag) const;
  [[gnu::visibility("hidden")]] std::uint32_t checkEventCount(const std::string& name, std::size_t count, DiagDataRT& diag) const;
  [[gnu::visibility("hidden")]] std::uint32_t checkRefVel(const std::string& name, double refVel, DiagDataRT& diag) const;
  std::uint32_t checkUnits(const std::string& name, const FlexprofileGroupUnitsData& units, DiagDataRT& diag) const;
  // Separate from filling diag, so that code in the cycle can record a failure and leave the
  // reporting to the calling command.
  void report(const DiagDataRT& diag, const std::string& source, const char* function) const;

  void configureUnits(const FlexprofileGroupUnitsData& units);
  // Writes the resolved law into the descriptor it is given; pass a copy where the stored
  // descriptor has to keep its content.
  std::uint32_t resolveLawTypeForSegment(::FML_SegmentDescriptor& descriptor, const FlexprofileSegmentAddData& addData,
                                         const std::string& name, const std::string& source, DiagDataRT& diag);
  std::uint32_t resolveLawTypeForFlexprofile(std::vector<::FML_SegmentDescriptor>& segments,
                                             const std::vector<FlexprofileSegmentAddData>& addData,
                                             const std::string& name, const std::string& source, DiagDataRT& diag);
  // The group data is const while resolving laws changes descriptors in place, so the resolving
  // has to work on a copy of the segments.
  std::uint32_t validateGroupDataInFlexLib(unsigned index, const FlexprofileGroupData& groupData,
                                           const std::string& name, const std::string& source,
                                           IDiagCollector& collector);
  // The profile has to go before m_camTableMgr is let go, because it reads cam data owned by that
  // manager.
  [[gnu::visibility("hidden")]] void releaseLibrary();
  // The library's current group (and its segment number), or none with the
  // trace of an unknown index.
  [[gnu::visibility("hidden")]] const FlexprofileGroup* activeGroup(unsigned& index, std::uint32_t* segment = nullptr) const;

  // Mutable because const methods such as findGroup hand out non-const groups whose access state
  // may change. The array lives inside the object, so a group's address stays the same for the
  // profile's lifetime, even when the group is deleted and created again.
  mutable std::array<GroupSlot, FLEX_MAX_GROUPS> m_groups;
  motion::core::dia::IDia* m_dia = nullptr;
  std::string m_uri;
  // Null until init, and in an object made for the editing side alone. As raw pointers, these
  // three are not released by member destruction.
  motion::flexprofile::IEls* m_els = nullptr;
  motion::flexprofile::IProfile* m_profile = nullptr;
  motion::flexprofile::IGear* m_gear = nullptr;
  // Keeps the cam data the profile reads alive as long as the profile.
  std::shared_ptr<ICamTableMgr> m_camTableMgr;
  // Run bookkeeping: group indexes, -1 for none.
  std::atomic<int> m_runningGroup{-1};
  // Kept apart from the running group because a change from one group to another, say index 0 to
  // index 2, involves two groups at once. None is -1 because 0 is a real index.
  std::atomic<int> m_transitionGroup{-1};
  // Starts as "no unit" instead of a real unit, so a unit that was never set can be told apart.
  std::atomic<motion::core::Unit> m_masterPosUnit{static_cast<motion::core::Unit>(FLEX_UNIT_NONE)};
  std::atomic<motion::core::Unit> m_masterVelUnit{static_cast<motion::core::Unit>(FLEX_UNIT_NONE)};
  std::atomic<std::uint32_t> m_cycleTime{0};
  std::atomic<double> m_lastMasterIncrement{0.0};
  // Plain data without a guard, unlike the atomics above: registering and unregistering must not
  // overlap.
  std::vector<std::pair<std::string, unsigned long>> m_providerAddresses;
};

}  // namespace motion::sync
