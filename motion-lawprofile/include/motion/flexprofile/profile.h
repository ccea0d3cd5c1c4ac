/*
 * Defines the interface through which a caller drives a cam profile, and the class that holds the
 * profile's whole state. Steps and events come in as descriptors and are kept per group in
 * ObjectList arrays of Segment and SegmentEvent objects, with the findings on a group in a
 * GroupCheck. While running, the caller hands in master and slave positions and calculate gives
 * back the slave position and an event word. Positions exist in axis units and, under the suffix
 * D, in ten-thousandths of them, with earlier samples kept beside the current ones. Since
 * conversion happens at configuration, units belong before the steps that use them.
 */
#pragma once
// A profile couples a slave to one or two masters through up to four groups
// of steps (one motion law each) with events inside the steps. Configuration
// converts user units once; the cycle (calculate) allocates nothing.
//
// No locks: the owner serialises configuration and the cycle.
#include <cstdint>

#include "motion/flexprofile/cam_data.h"
#include "motion/flexprofile/fml_profile.h"
#include "motion/flexprofile/motion_object.h"
#include "motion/flexprofile/segment.h"
#include "motion/flexprofile/segment_event.h"

namespace motion::flexprofile {

// Virtual operations in the slot order the library's callers rely on.
class IProfile : public IMotionObject {
public:
  // Lets a delete through an IProfile pointer run the destructor of the implementing class. The
  // override compiles only because the destructor inherited from IMotionObject is virtual already.
  ~IProfile() override = default;
  virtual FML_Result clearSegments() = 0;
  virtual FML_Result clearSegmentGroup(unsigned int group) = 0;
  virtual unsigned int numSegments(unsigned int group) const = 0;
  virtual unsigned int numGroups() const = 0;
  // Group and step numbers are unsigned short here but unsigned int in calls such as
  // clearSegmentGroup. A wider argument is cut without an error: 65536 arrives as 0 and names the
  // first group, so check the range before the call.
  virtual FML_Result appendSegment(unsigned short group, const FML_SegmentDescriptor* d) = 0;
  virtual FML_Result insertSegmentBefore(unsigned short group, unsigned short pos, const FML_SegmentDescriptor* d) = 0;
  virtual FML_Result insertSegmentAfter(unsigned short group, unsigned short pos, const FML_SegmentDescriptor* d) = 0;
  virtual FML_Result removeSegment(unsigned short group, unsigned short seg) = 0;
  // Takes the description by non-const pointer, unlike appendSegment, so the signature lets the
  // call write into it. Pass a copy if the original has to stay as it was.
  virtual FML_Result modifySegment(unsigned short group, unsigned short seg, FML_SegmentDescriptor* d) = 0;
  // Here groups is an array, whereas changeSegmentGroup takes a single group number. The one count
  // is the only length passed, so both groups and d have to be valid for that many entries.
  virtual FML_Result changeSegmentSet(unsigned int count, const unsigned int* groups,
                                      const FML_SegmentDescriptor* d) = 0;
  virtual FML_Result changeSegmentGroup(unsigned int count, unsigned int group, const FML_SegmentDescriptor* d) = 0;
  virtual FML_Result checkProfileGroup(unsigned int group, unsigned int* errStep) = 0;
  virtual FML_Result setGroupMode(unsigned short group, FML_GroupMode mode, FML_SegmentID* next) = 0;
  virtual FML_Result getGroupMode(unsigned short group, FML_GroupMode* mode) = 0;
  // No length is passed for out. Size it from numSegments(group) beforehand and add no step
  // between the two calls; getEventGroup needs the same care with numEvents(group).
  virtual FML_Result getSegmentGroup(unsigned int group, FML_SegmentDescriptor* out) = 0;
  virtual FML_Result clearEvents() = 0;
  virtual FML_Result clearEventGroup(unsigned int group) = 0;
  virtual FML_Result addEvent(unsigned int group, const FML_EventDescriptor* d) = 0;
  virtual FML_Result changeEventGroup(unsigned int count, unsigned int group, const FML_EventDescriptor* d,
                                      unsigned int* errorIndex) = 0;
  virtual FML_Result getEventGroup(unsigned int group, FML_EventDescriptor* out) = 0;
  virtual FML_Result calculate(double* slavePos, unsigned int* events) = 0;
  virtual FML_Result updateMasterPosition(unsigned int master, double pos) = 0;
  virtual FML_Result updateSlavePosition(double pos) = 0;
  virtual FML_Result setStart(FML_SegmentID start, FML_StartMode mode, bool deferred, unsigned int numMasters,
                              const double* masterPos, double slavePos, unsigned int* failedSegment,
                              double masterOffset, double slaveOffset) = 0;
  virtual FML_Result setStop() = 0;
  virtual FML_Result setCalculationCycleFactorPosition(double factor) = 0;
  virtual FML_Result setCycleTime(double seconds) = 0;
  virtual FML_Result getCycleTime(double* seconds) const = 0;
  virtual FML_Result setMasterNomVel(unsigned int master, double vel) = 0;
  virtual FML_Result getMasterNomVel(unsigned int master, double* vel) const = 0;
  virtual FML_Result setMasterModulo(unsigned int master, double value) = 0;
  virtual FML_Result getMasterModulo(unsigned int master, double* value) const = 0;
  virtual FML_Result setSlaveModulo(double value) = 0;
  virtual FML_Result getSlaveModulo(double* value) const = 0;
  virtual FML_Result setMasterModuloMode(unsigned int master, bool on) = 0;
  virtual FML_Result getMasterModuloMode(unsigned int master, bool* on) const = 0;
  virtual FML_Result getSlaveModuloMode(bool* on) const = 0;
  virtual FML_Result setSlaveModuloMode(bool on) = 0;
  virtual FML_Result setMasterUnit(unsigned int master, FML_AxisUnit preset) = 0;
  virtual FML_Result getMasterUnit(unsigned int master, FML_AxisUnit* preset) const = 0;
  // The overloads are told apart by their number of arguments, 2 for a preset and 4 for a single
  // derivation with its scale and time, so they can't become ambiguous even if the FML types are
  // plain integers.
  virtual FML_Result setMasterUnit(unsigned int master, FML_UnitDerivation d, FML_UnitScale s, FML_UnitTime t) = 0;
  virtual FML_Result getMasterUnit(unsigned int master, FML_UnitDerivation d, FML_UnitScale* s,
                                   FML_UnitTime* t) const = 0;
  virtual FML_Result setSlaveUnit(FML_AxisUnit preset) = 0;
  virtual FML_Result getSlaveUnit(FML_AxisUnit* preset) const = 0;
  virtual FML_Result setSlaveUnit(FML_UnitDerivation d, FML_UnitScale s, FML_UnitTime t) = 0;
  virtual FML_Result getSlaveUnit(FML_UnitDerivation d, FML_UnitScale* s, FML_UnitTime* t) const = 0;
  virtual FML_Result getSlaveOffset(double* value) const = 0;
  virtual FML_Result getMasterOffset(double* value) const = 0;
  virtual FML_Result setMasterStartPos(double value) = 0;
  virtual FML_Result getMasterStartPos(double* value) const = 0;
  virtual FML_Result setCheckLevel(FML_CheckLevel level) = 0;
  virtual FML_Result getCheckLevel(FML_CheckLevel* level) const = 0;
  virtual FML_Result setEventControl(unsigned int word) = 0;
  virtual FML_Result getEventControl(unsigned int* word) const = 0;
  virtual FML_Result setEventStatus(unsigned int word) = 0;
  virtual FML_Result getEventStatus(unsigned int* word) const = 0;
  virtual FML_Result setCamData(ICamData* camData) = 0;
  virtual FML_Result getCamData(ICamData** camData) const = 0;
  virtual FML_Result setCalcDerivations(bool on) = 0;
  virtual double getResultingSlavePos() const = 0;
  virtual double getResultingSlaveVel() const = 0;
  virtual double getResultingSlaveAcc() const = 0;
  virtual double getResultingSlaveJrk() const = 0;
  virtual FML_Result getProfileState(FML_ProfileState* state) const = 0;
  virtual FML_Result getCurrentSegment(FML_SegmentID* id) const = 0;
  virtual FML_Result getStartSegment(FML_SegmentID* id) const = 0;
  // Not const, unlike isDone, so a call may change the profile's state. Don't treat it as a free
  // query that can be repeated or dropped at will; the same goes for getWarnings.
  virtual FML_Result isResync(bool* resync) = 0;
  virtual FML_Result isDone(bool* done) const = 0;
  virtual FML_Result getWarnings(unsigned int* warnings) = 0;
  virtual FML_Result getCharacteristicInfoSegment(unsigned int group, unsigned int seg, double* masterVel,
                                                  FML_CharacteristicType type, double* value) const = 0;
  // Here masterVel points to the velocities of the masters, while
  // getCharacteristicInfoGroupSingleMaster takes the velocity of its one master by value together
  // with the master's number.
  virtual FML_Result getCharacteristicInfoGroupAllMasters(unsigned int group, double* masterVel,
                                                          FML_CharacteristicType type, double* value) const = 0;
  virtual FML_Result getCharacteristicInfoGroupSingleMaster(unsigned int group, unsigned int master,
                                                            double masterVel, FML_CharacteristicType type,
                                                            double* value) const = 0;
  // The four doubles have no names but belong to the signature, so an override has to keep all
  // four and callers have to pass them.
  virtual FML_Result calcMaxMasterVelocity(unsigned int group, unsigned int master, double, double, double, double,
                                           double* value) const = 0;
  // One maxEntries limits the position, velocity, acceleration, jerk and event tables together. No
  // table has a length of its own, so the smallest buffer handed in decides the value.
  virtual FML_Result calcTable(unsigned int group, double preTime, double tableTime, unsigned int numMasters,
                               double* masterVel, double* posTable, double* velTable, double* accTable,
                               double* jrkTable, unsigned int* eventTable, unsigned int maxEntries,
                               double masterOffset, double slaveOffset, bool keepModulo) = 0;
  virtual FML_Result loadFromFile(char* path) = 0;
  virtual FML_Result printDebug() = 0;
  virtual FML_Result loadTestProfile(unsigned int testId, bool check, unsigned int group) = 0;
  virtual FML_Result setDebugId(unsigned int id) = 0;
  virtual FML_Result getDebugId(unsigned int* id) = 0;
  virtual FML_Result modifySegmentCamTable(unsigned short group, unsigned short seg, FML_SegmentDescriptor* d) = 0;
  virtual double getResultingSlavePosAbsolute() const = 0;
  virtual unsigned int numEvents(unsigned int group) const = 0;
  virtual FML_Result resetEvents(FML_SegmentID seg, const double* masterPos, const double* masterDist,
                                 const double* slavePos) = 0;
  // The arrays come without a count, unlike masterPos in setStart, which has numMasters. An event
  // may name master 0 or 1, so provide two entries for the master arrays even when the profile
  // follows one master.
  virtual FML_Result processEvents(FML_SegmentID seg, const double* masterPos, const double* masterDist,
                                   const double* slavePos, const double* slaveDist, unsigned int* events) = 0;
  virtual FML_Result checkEventGroup(const FML_EventDescriptor* d, unsigned int count, unsigned int* errorIndex) = 0;
  virtual FML_Result updateMasterVelocity(unsigned int master, double dist) = 0;
  virtual FML_Result getCalcDerivations(bool* on) = 0;
  virtual FML_Result getGroupNextSegment(unsigned short group, FML_SegmentID* next) const = 0;
  virtual FML_Result setGroupNextSegment(unsigned short group, FML_SegmentID* next) = 0;
  virtual FML_Result setSlaveOffset(double value) = 0;
  virtual FML_Result setMasterOffset(double value) = 0;
  virtual FML_Result resetProfileCheck(unsigned int group) = 0;
  virtual FML_Result resetEventCheck(unsigned int group) = 0;
  virtual FML_Result setSegmentsStart(unsigned int group, unsigned int* failedSegment) = 0;
  virtual FML_Result setSegmentsStop(unsigned int group) = 0;
  // Each SegmentEvent carries its own modulo values, and their defaults differ from those of
  // Profile: 100.0 against 360.0 for both the second master and the slave. Events therefore depend
  // on being told the profile's values; otherwise they would judge positions against another wrap
  // point.
  virtual FML_Result setMasterModuloEvents(unsigned int master, const double* value, const bool* mode) = 0;
  virtual FML_Result setSlaveModuloEvents(const double* value, const bool* mode) = 0;
  virtual FML_Result setWarnings(unsigned int bits) = 0;
  virtual FML_Result handleMasterSlaveStates() = 0;
  virtual FML_Result handleProfileState(double* pos, double* dist) = 0;
  virtual FML_Result handleProfileEvents(unsigned int* events) = 0;
  // New operations go behind this one. Under the Itanium C++ ABI used by GCC and Clang, slots
  // follow the order of declaration, so an insertion further up moves the later slots and callers
  // built earlier reach the wrong function. The override keyword in Profile catches a changed
  // signature but not a changed order.
  virtual FML_Result handleProfileSegments(double* pos, double* dist) = 0;
};

// Growable array of owned objects; grows by 64 entries, never shrinks.
template <class T>
struct ObjectList {
  // Holds pointers, not objects, so growing moves only the pointers and a T* taken from at() stays
  // valid. A copy of m_ppItems itself goes stale as soon as the array is replaced. Valid entries
  // are 0 to m_uCount - 1, and m_uCount may not exceed m_uCapacity; with steps of 64, the 65th
  // item takes the capacity from 64 to 128.
  T** m_ppItems = nullptr;
  uint32_t m_uCount = 0;
  uint32_t m_uCapacity = 0;

  // Only declared here, like the destructor, append and clear. Their definitions have to be
  // instantiated for each T in use, here Segment and SegmentEvent, or linking fails.
  ObjectList();
  ~ObjectList();
  ObjectList(const ObjectList&) = delete;
  ObjectList& operator=(const ObjectList&) = delete;
  bool append(T* item);  // false when no memory (item not taken)
  void clear();
  // An index at or past the count gives null, as does any index into an empty list. The list keeps
  // ownership, so the caller must not delete the result or hold it beyond the item's removal.
  T* at(uint32_t i) const { return i < m_uCount ? m_ppItems[i] : nullptr; }
};

// What is known about a group's steps and events. The flags start false, so a new record claims
// nothing as valid; bChecked is separate from the validity flags because a false bSingleValid
// alone can't tell a failed check from one that has not run. A change to the steps makes the
// record stale.
struct GroupCheck {
  double dGroupGain = 0.0;
  bool bMixedMasters = false;
  bool abMasterUsed[2] = {false, false};
  bool bHasFlexSteps = false;
  bool bLastIsFlex = false;
  bool bUsesCamTables = false;
  bool bChecked = false;
  bool bSingleValid = false;
  bool bCyclicValid = false;
  bool bEventsValid = false;
};

// The table starts with zeros and an empty mask. A zero in aadValue alone doesn't tell a computed
// value from an unset one, which is why the mask has to be kept in step with the table.
struct CharacteristicInfo {
  double aadValue[8][2] = {};
  uint32_t uValidMask = 0;
};

// Has no default values, unlike the records above: an entry created with plain new[] holds
// indeterminate contents. Write every member before reading the entry, both master distances
// included.
struct SegmentPassage {
  FML_SegmentID sSegment;
  double dSlaveDist;
  double adMasterDist[2];
  bool bGroupEnd;
};

// Implements the interface in one object per profile. Configuration calls and the cycle work on
// the same members, so a step list must not change while calculate is walking it. The class
// overrides every overload of the unit calls; leaving one out would keep it abstract.
class Profile : public IProfile {
public:
  static constexpr uint32_t kNumPassages = 18;

  Profile();
  ~Profile() override;
  // Copying is deleted because the passage buffer is a raw pointer and the lists own their
  // objects. A member-wise copy would leave two profiles holding the same memory.
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;

  FML_Result clearSegments() override;
  FML_Result clearSegmentGroup(unsigned int group) override;
  unsigned int numSegments(unsigned int group) const override;
  // The 4 is repeated in segment() and in the sizes of the per-group arrays below. Change them
  // together, or a group number accepted here would index past an array.
  unsigned int numGroups() const override { return 4; }
  FML_Result appendSegment(unsigned short group, const FML_SegmentDescriptor* d) override;
  // Insertion before the last step is not provided: the description is
  // checked as for an append and the group left unchecked, then
  // K_FML_E_NOTIMPL with the steps as they were; at or behind the end it
  // appends.
  FML_Result insertSegmentBefore(unsigned short group, unsigned short pos, const FML_SegmentDescriptor* d) override;
  FML_Result insertSegmentAfter(unsigned short group, unsigned short pos, const FML_SegmentDescriptor* d) override;
  FML_Result removeSegment(unsigned short group, unsigned short seg) override;
  FML_Result modifySegment(unsigned short group, unsigned short seg, FML_SegmentDescriptor* d) override;
  FML_Result changeSegmentSet(unsigned int count, const unsigned int* groups, const FML_SegmentDescriptor* d) override;
  FML_Result changeSegmentGroup(unsigned int count, unsigned int group, const FML_SegmentDescriptor* d) override;
  FML_Result checkProfileGroup(unsigned int group, unsigned int* errStep) override;
  FML_Result setGroupMode(unsigned short group, FML_GroupMode mode, FML_SegmentID* next) override;
  FML_Result getGroupMode(unsigned short group, FML_GroupMode* mode) override;
  FML_Result getSegmentGroup(unsigned int group, FML_SegmentDescriptor* out) override;
  FML_Result clearEvents() override;
  FML_Result clearEventGroup(unsigned int group) override;
  FML_Result addEvent(unsigned int group, const FML_EventDescriptor* d) override;
  FML_Result changeEventGroup(unsigned int count, unsigned int group, const FML_EventDescriptor* d,
                              unsigned int* errorIndex) override;
  FML_Result getEventGroup(unsigned int group, FML_EventDescriptor* out) override;
  // Works on the positions last handed in through updateMasterPosition and updateSlavePosition, so
  // bring those up to date first in each cycle. The FML_Result reports success or failure;
  // position and events come back through the pointers.
  FML_Result calculate(double* slavePos, unsigned int* events) override;
  // Non-finite positions are refused (K_FML_E_INVALIDARG).
  FML_Result updateMasterPosition(unsigned int master, double pos) override;
  FML_Result updateSlavePosition(double pos) override;
  FML_Result setStart(FML_SegmentID start, FML_StartMode mode, bool deferred, unsigned int numMasters,
                      const double* masterPos, double slavePos, unsigned int* failedSegment, double masterOffset,
                      double slaveOffset) override;
  FML_Result setStop() override;
  FML_Result setCalculationCycleFactorPosition(double factor) override;
  // Cycle time and modulo values must be finite and positive.
  FML_Result setCycleTime(double seconds) override;
  FML_Result getCycleTime(double* seconds) const override;
  FML_Result setMasterNomVel(unsigned int master, double vel) override;
  FML_Result getMasterNomVel(unsigned int master, double* vel) const override;
  FML_Result setMasterModulo(unsigned int master, double value) override;
  FML_Result getMasterModulo(unsigned int master, double* value) const override;
  FML_Result setSlaveModulo(double value) override;
  FML_Result getSlaveModulo(double* value) const override;
  FML_Result setMasterModuloMode(unsigned int master, bool on) override;
  FML_Result getMasterModuloMode(unsigned int master, bool* on) const override;
  FML_Result getSlaveModuloMode(bool* on) const override;
  FML_Result setSlaveModuloMode(bool on) override;
  FML_Result setMasterUnit(unsigned int master, FML_AxisUnit preset) override;
  FML_Result getMasterUnit(unsigned int master, FML_AxisUnit* preset) const override;
  FML_Result setMasterUnit(unsigned int master, FML_UnitDerivation d, FML_UnitScale s, FML_UnitTime t) override;
  FML_Result getMasterUnit(unsigned int master, FML_UnitDerivation d, FML_UnitScale* s,
                           FML_UnitTime* t) const override;
  FML_Result setSlaveUnit(FML_AxisUnit preset) override;
  FML_Result getSlaveUnit(FML_AxisUnit* preset) const override;
  FML_Result setSlaveUnit(FML_UnitDerivation d, FML_UnitScale s, FML_UnitTime t) override;
  FML_Result getSlaveUnit(FML_UnitDerivation d, FML_UnitScale* s, FML_UnitTime* t) const override;
  FML_Result getSlaveOffset(double* value) const override;
  FML_Result getMasterOffset(double* value) const override;
  FML_Result setMasterStartPos(double value) override;
  FML_Result getMasterStartPos(double* value) const override;
  FML_Result setCheckLevel(FML_CheckLevel level) override;
  FML_Result getCheckLevel(FML_CheckLevel* level) const override;
  FML_Result setEventControl(unsigned int word) override;
  FML_Result getEventControl(unsigned int* word) const override;
  FML_Result setEventStatus(unsigned int word) override;
  FML_Result getEventStatus(unsigned int* word) const override;
  FML_Result setCamData(ICamData* camData) override;
  FML_Result getCamData(ICamData** camData) const override;
  FML_Result setCalcDerivations(bool on) override;
  double getResultingSlavePos() const override;
  double getResultingSlaveVel() const override;
  double getResultingSlaveAcc() const override;
  double getResultingSlaveJrk() const override;
  FML_Result getProfileState(FML_ProfileState* state) const override;
  FML_Result getCurrentSegment(FML_SegmentID* id) const override;
  FML_Result getStartSegment(FML_SegmentID* id) const override;
  FML_Result isResync(bool* resync) override;
  FML_Result isDone(bool* done) const override;
  FML_Result getWarnings(unsigned int* warnings) override;
  FML_Result getCharacteristicInfoSegment(unsigned int group, unsigned int seg, double* masterVel,
                                          FML_CharacteristicType type, double* value) const override;
  FML_Result getCharacteristicInfoGroupAllMasters(unsigned int group, double* masterVel,
                                                  FML_CharacteristicType type, double* value) const override;
  FML_Result getCharacteristicInfoGroupSingleMaster(unsigned int group, unsigned int master, double masterVel,
                                                    FML_CharacteristicType type, double* value) const override;
  FML_Result calcMaxMasterVelocity(unsigned int group, unsigned int master, double, double, double, double,
                                   double* value) const override;
  FML_Result calcTable(unsigned int group, double preTime, double tableTime, unsigned int numMasters,
                       double* masterVel, double* posTable, double* velTable, double* accTable, double* jrkTable,
                       unsigned int* eventTable, unsigned int maxEntries, double masterOffset, double slaveOffset,
                       bool keepModulo) override;
  FML_Result loadFromFile(char* path) override;
  FML_Result printDebug() override;
  FML_Result loadTestProfile(unsigned int testId, bool check, unsigned int group) override;
  FML_Result setDebugId(unsigned int id) override;
  FML_Result getDebugId(unsigned int* id) override;
  FML_Result modifySegmentCamTable(unsigned short group, unsigned short seg, FML_SegmentDescriptor* d) override;
  double getResultingSlavePosAbsolute() const override;
  unsigned int numEvents(unsigned int group) const override;
  FML_Result resetEvents(FML_SegmentID seg, const double* masterPos, const double* masterDist,
                         const double* slavePos) override;
  FML_Result processEvents(FML_SegmentID seg, const double* masterPos, const double* masterDist,
                           const double* slavePos, const double* slaveDist, unsigned int* events) override;
  FML_Result checkEventGroup(const FML_EventDescriptor* d, unsigned int count, unsigned int* errorIndex) override;
  FML_Result updateMasterVelocity(unsigned int master, double dist) override;
  FML_Result getCalcDerivations(bool* on) override;
  FML_Result getGroupNextSegment(unsigned short group, FML_SegmentID* next) const override;
  FML_Result setGroupNextSegment(unsigned short group, FML_SegmentID* next) override;
  FML_Result setSlaveOffset(double value) override;
  FML_Result setMasterOffset(double value) override;
  FML_Result resetProfileCheck(unsigned int group) override;
  FML_Result resetEventCheck(unsigned int group) override;
  FML_Result setSegmentsStart(unsigned int group, unsigned int* failedSegment) override;
  FML_Result setSegmentsStop(unsigned int group) override;
  FML_Result setMasterModuloEvents(unsigned int master, const double* value, const bool* mode) override;
  FML_Result setSlaveModuloEvents(const double* value, const bool* mode) override;
  FML_Result setWarnings(unsigned int bits) override;
  FML_Result handleMasterSlaveStates() override;
  FML_Result handleProfileState(double* pos, double* dist) override;
  FML_Result handleProfileEvents(unsigned int* events) override;
  FML_Result handleProfileSegments(double* pos, double* dist) override;

private:
  // Read access for the library's tests; not part of the interface.
  friend struct ProfileAccess;

  // Tests the group before it indexes the array and leaves the step number to at(), so either one
  // out of range gives null. With three steps in group 1, segment(1, 2) is the last step, while
  // segment(1, 3) and segment(4, 0) are both null. Callers have to test the result before using
  // it.
  Segment* segment(unsigned int group, unsigned int seg) const {
    return group < 4 ? m_aSegments[group].at(seg) : nullptr;
  }

  // The plain and the D variants take different scales: pass axis units here and ten-thousandths
  // to modMasterD. Mixing them compiles without complaint, as both are doubles, and is wrong by a
  // factor of 10000.
  double modMaster(unsigned int m, double x) const;
  double modMasterD(unsigned int m, double x) const;
  double modSlave(double x) const;
  double modSlaveD(double x) const;
  double modSlaveVel(double d) const;
  FML_Result initDebug();
  FML_Result calcUnitFactor(FML_UnitDerivation d, FML_UnitScale s, FML_UnitTime t, double* factor) const;
  FML_Result buildCharacteristicsInfo(unsigned int group);
  // Hidden visibility keeps the symbol out of the shared library's exports. Code in another binary
  // can't link to it, even a friend such as ProfileAccess, while the private methods without the
  // attribute follow the build's default.
  [[gnu::visibility("hidden")]] FML_Result convertDescriptor(const FML_SegmentDescriptor* in, FML_SegmentDescriptor* out) const;
  // Ownership has to be settled on each failure path. Segment::reinit takes over a descriptor
  // allocated with new only on success, and ObjectList::append takes the step only when it answers
  // true; until then both stay with the code that made them.
  [[gnu::visibility("hidden")]] FML_Result makeSegment(unsigned short group, const FML_SegmentDescriptor* d, Segment** out);
  double masterVelocityFactor(unsigned int master) const;
  // Can reach the step's law because Segment names Profile as a friend; Segment::law() is private.
  [[gnu::visibility("hidden")]] double lawRule(Segment* s, double d) const;
  [[gnu::visibility("hidden")]] double posX(unsigned int m) const;
  [[gnu::visibility("hidden")]] double posXD(unsigned int m) const;
  [[gnu::visibility("hidden")]] bool isLastOfGroup(FML_SegmentID id) const;
  [[gnu::visibility("hidden")]] FML_GroupMode groupModeOf(unsigned int group) const;
  [[gnu::visibility("hidden")]] double scaleCharacteristic(FML_CharacteristicType type, unsigned int master, double masterVel, double c) const;

  bool m_bResync = false;
  bool m_bDone = false;
  uint32_t m_uWarnings = 0;
  // Members are destroyed in reverse order of declaration, after the destructor's body has run.
  // The event lists below therefore go before the steps; swapping the two declarations would swap
  // that order.
  ObjectList<Segment> m_aSegments[4];
  FML_SegmentID m_aGroupNext[4];
  ObjectList<SegmentEvent> m_aEvents[4];
  double m_dMasterStartPos = 0.0;
  uint32_t m_uStartMaster = 0;
  FML_SegmentID m_sStartSegment = {0, 0};
  // The initialiser 0 works because FML_StartMode is an integer type. If it became a C++
  // enumeration, this line and the ones for check level and profile state would need a cast or a
  // named value.
  FML_StartMode m_eStartMode = 0;
  double m_dStartMasterOffset = 0.0;
  double m_dStartSlaveOffset = 0.0;
  GroupCheck m_aGroupCheck[4];
  CharacteristicInfo m_aCharInfo[4];
  uint32_t m_uCheckMask = 12;
  FML_CheckLevel m_eCheckLevel = 0;
  // Signed, so turns can be counted in both directions when a master runs backwards.
  int32_t m_aiMasterTurns[2] = {0, 0};
  bool m_abMasterWrapped[2] = {false, false};
  // In seconds, as setCycleTime takes it, so the default is 1 ms. A distance of 0.5 in one cycle
  // then means 0.5 / 0.001 = 500 units per second; a zero here would make that quotient infinite.
  double m_dCycleTime = 0.001;
  double m_adMasterNomVel[2] = {1000.0, 360.0};
  double m_adMasterModulo[2] = {1000.0, 360.0};
  // Has to stay 10000 times the entry in m_adMasterModulo: 1000.0 goes with 10000000.0 and 360.0
  // with 3600000.0. If only one of the pair changed, axis units and D units would wrap at
  // different positions.
  double m_adMasterModuloD[2] = {10000000.0, 3600000.0};
  bool m_abMasterModuloMode[2] = {true, true};
  double m_adMasterPos[2] = {0.0, 0.0};
  // A double represents integers exactly up to 2^53, so whole D values stay exact up to about 900
  // billion axis units. Fractions of a D unit would give up that exactness in sums and
  // comparisons.
  double m_adMasterPosD[2] = {0.0, 0.0};
  double m_adMasterPosPrev[2] = {0.0, 0.0};
  double m_adMasterPosDPrev[2] = {0.0, 0.0};
  // Oldest of three samples. When the history moves on, this has to take the previous sample
  // before the previous one takes the current, or the middle sample is lost. The D copy needs the
  // same order.
  double m_adMasterPosPrev2[2] = {0.0, 0.0};
  double m_adMasterPosDPrev2[2] = {0.0, 0.0};
  double m_adMasterDist[2] = {0.0, 0.0};
  double m_adMasterDistChange[2] = {0.0, 0.0};
  double m_adMasterDistPrev[2] = {0.0, 0.0};
  double m_adMasterDistChangePrev[2] = {0.0, 0.0};
  // Starts at 0, unlike the slave factors, which start at 1.0. A product with an unfilled entry
  // would be 0 whatever the input, so the rows have to be filled before conversion.
  double m_adMasterUnitFactor[2][4] = {};
  FML_UnitScale m_aeMasterUnitScale[2][4] = {};
  FML_UnitTime m_aeMasterUnitTime[2][4] = {};
  uint32_t m_uNumPassages = 0;
  // Starts null with m_uNumPassages at 0. Read entries only below that count, and keep the count
  // at 0 while no buffer is attached.
  SegmentPassage* m_pPassages = nullptr;
  bool m_bSlaveModuloMode = true;
  double m_dSlaveModulo = 360.0;
  // Ten-thousandths again, tied to m_dSlaveModulo. A slave at 370 wrapped at 360 is at 10; in D
  // units 3700000 - 3600000 = 100000, which is the same 10.
  double m_dSlaveModuloD = 3600000.0;
  double m_adSlaveUnitFactor[4] = {1.0, 1.0, 1.0, 1.0};
  FML_UnitScale m_aeSlaveUnitScale[4] = {};
  FML_UnitTime m_aeSlaveUnitTime[4] = {};
  double m_dSlavePos = 0.0;
  double m_dSlavePosPrev = 0.0;
  double m_dSlaveDist = 0.0;
  double m_dProfileSPos = 0.0;
  double m_dResultingSPos = 0.0;
  // The previous result must be saved before m_dResultingSPos is overwritten in a cycle, as a
  // difference between the two would otherwise come out as 0.
  double m_dResultingSPosPrev = 0.0;
  double m_dResultingSPosAbs = 0.0;
  double m_dResultingSVel = 0.0;
  double m_dResultingSAcc = 0.0;
  double m_dResultingSJrk = 0.0;
  double m_dEndSlavePos = 0.0;
  double m_dEndSlaveVel = 0.0;
  bool m_bCalcDerivations = false;
  double m_dCalcCycleFactorPos = 1.0;
  FML_ProfileState m_eProfileState = 0;
  bool m_bSkipDistanceCheck = false;
  FML_SegmentID m_sCurrentSegment = {0, 0};
  FML_SegmentID m_sNextSegment = {0, 0};
  double m_dSlaveEndD = 0.0;
  double m_dSlaveEndDRaw = 0.0;
  double m_dMasterOffset = 0.0;
  double m_dSlaveOffset = 0.0;
  uint32_t m_uEventControl = 0;
  uint32_t m_uEventStatus = 0;
  uint32_t m_uPendingSegEvents = 0;
  uint32_t m_uPendingProfileEvents = 0;
  bool m_bForceNextSegment = false;
  // A plain pointer, null at the start: destroying the members does not delete the object behind
  // it.
  ICamData* m_pCamData = nullptr;
  uint32_t m_uDebugId = 0xFFFFFFFFu;
};

}  // namespace motion::flexprofile
