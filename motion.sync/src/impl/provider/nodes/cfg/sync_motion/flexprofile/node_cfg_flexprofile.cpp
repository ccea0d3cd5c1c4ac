/*
 * Converts flexprofiles between the axis configuration and FlatBuffers tables. On a write the
 * buffer is verified, unpacked into plain SingleFlexprofileCfgData records and only then handed to
 * the IFlexprofile object, so a malformed table is refused before the configuration is touched. On
 * a read the profiles are fetched by name and built into tables within one builder.
 * NodeAxsCfgSingleFlexprofile holds both conversions; the object node and two of the cam-in nodes
 * keep an instance as m_single to reuse them, the cam-in ones for reading only. After a profile is
 * written, the manager's dirty flag is set.
 */
#include "impl/provider/nodes/cfg/sync_motion/flexprofile/node_cfg_flexprofile.h"

#include <cmath>
#include <cstring>

#include <flatbuffers/flatbuffers.h>

#include "axsCfgFlexProfileObj_generated.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/flexprofile_mgr.h"
#include "motion/sync/i_flexprofile.h"
#include "motion/sync/node_addresses.h"

namespace motion::sync::provider {

using namespace comm::datalayer;
namespace dc = diag_codes;
namespace fb = motion::sync::fbtypes;

namespace {

constexpr std::uint32_t DETAIL_PARAMETER = 0x0C550501;

// Does nothing for an empty callback, so the unpack functions can also run without a client;
// failure then shows only in their return value.
void answer(const ResponseCallback& cb, DlResult r, std::uint32_t main, const char* text) {
  if (cb) sendError(cb, r, main, dc::DETAIL_DEFAULT, "%s", text);
}

// Stands for "the table had no units at all": all six units are FLEX_UNIT_NONE. This differs from
// a default-constructed record, which is used when a units table is present but says that no units
// are given.
FlexprofileGroupUnitsData keepUnitsMarker() {
  FlexprofileGroupUnitsData u;
  u.masterPosUnit = u.masterVelUnit = u.slavePosUnit = u.slaveVelUnit = u.slaveAccUnit = u.slaveJerkUnit =
      static_cast<motion::core::Unit>(FLEX_UNIT_NONE);
  u.checkUnits = false;
  return u;
}

// Returns the root table, or null if the variant is no usable buffer. The pointer leads into the
// variant's own memory, so it is valid only as long as the variant's data.
const fb::AxsCfgSingleFlexProfile* verifySingle(const Variant* value) {
  if (value == nullptr || !Variant::isBufferType(value->getType()) || value->getData() == nullptr ||
      value->getSize() < 12) {
    return nullptr;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(value->getData());
  // The verifier accepts at most 64 levels of nesting and 1000000 tables, which bounds the work on
  // a corrupt buffer. It has to run before GetRoot, because the generated accessors follow offsets
  // without checking them.
  flatbuffers::Verifier verifier(bytes, value->getSize(), 64, 1000000);
  // Null means that no file identifier is demanded.
  if (!verifier.VerifyBuffer<fb::AxsCfgSingleFlexProfile>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<fb::AxsCfgSingleFlexProfile>(bytes);
}

// FlatBuffers gives null for a string that was left out, so an absent text and an empty one look
// the same from here on.
std::string str(const flatbuffers::String* s) { return s != nullptr ? s->str() : std::string(); }

}  // namespace

// Single profile ---------------------------------------------------------

NodeAxsCfgSingleFlexprofile::NodeAxsCfgSingleFlexprofile(IProviderMgr& mgr) : NodeCfgBase(mgr) {
  m_metaData.description = "configuration of a single flexprofile of the axis";
  m_metaData.bfbsPath = "axsCfgSingleFlexProfile.bfbs";
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ | OP_WRITE;
}

// The last segment "singleprof" is a fixed word and not a profile name: profiles of whatever name
// share this type.
TypeInformation NodeAxsCfgSingleFlexprofile::getTypeInformation() const {
  return {{"motion/axs/cfg/functions/coupling/sync-motion/flexprofile/profiles/singleprof",
           "axsCfgSingleFlexProfile.bfbs"}};
}

// Stores value in target only if it passes every check; on failure target keeps its old content
// and a client, if there is one, is told the reason. The general range is -1e15 to 1e15 inclusive,
// so 1e15 passes and 2e15 does not. NaN needs its own test, since comparisons with it are false
// and it would slip through the range checks.
bool NodeAxsCfgSingleFlexprofile::checkAndApplyFbDoubleValues(double value, double& target, const std::string& name,
                                                              const ResponseCallback& callback,
                                                              std::optional<double> lower,
                                                              std::optional<double> upper) {
  const char* reason = std::isnan(value)   ? "is not a number"
                       : std::isinf(value) ? "is infinite"
                       : value < -1e15     ? "less than default numerical limit"
                       : value > 1e15      ? "greater than default numerical limit"
                                           : nullptr;
  if (reason != nullptr) {
    if (callback) {
      sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Invalid %s value: %s", name.c_str(),
                reason);
    }
    return false;
  }
  // The optional bounds are inclusive as well and come after the general range. unpackFlatBuffer
  // passes none, so for its values just the general range applies.
  if (lower && value < *lower) {
    if (callback) {
      sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "%s value is too low (limit is %0.1f)",
                name.c_str(), *lower);
    }
    return false;
  }
  if (upper && value > *upper) {
    if (callback) {
      sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
                "%s value is too high (limit is %0.1f)", name.c_str(), *upper);
    }
    return false;
  }
  target = value;
  return true;
}

// A missing units table or one with unitsGiven false yields the default record, with success. With
// unitsGiven true, all six texts must be present and known; one missing text refuses the whole
// table, as there is no partial set.
bool NodeAxsCfgSingleFlexprofile::extractUnitsFromFbs(const fb::CfgFlexProfileUnits* units,
                                                      FlexprofileGroupUnitsData& out,
                                                      const ResponseCallback& callback) {
  if (units == nullptr || !units->unitsGiven()) {
    out = FlexprofileGroupUnitsData{};
    return true;
  }
  out.checkUnits = true;
  // The two arrays run in parallel: the text at index i fills the slot at index i, so a change of
  // order in one needs the same change in the other.
  const flatbuffers::String* texts[] = {units->masterPosUnit(), units->masterVelUnit(), units->slavePosUnit(),
                                        units->slaveVelUnit(),  units->slaveAccUnit(),  units->slaveJerkUnit()};
  motion::core::Unit* slots[] = {&out.masterPosUnit, &out.masterVelUnit, &out.slavePosUnit,
                                 &out.slaveVelUnit,  &out.slaveAccUnit,  &out.slaveJerkUnit};
  for (std::size_t i = 0; i < 6; ++i) {
    Unit unit = NO_UNIT;
    if (texts[i] == nullptr || !unitFromAbbreviation(texts[i]->c_str(), unit)) {
      answer(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, "Given value is no unit");
      return false;
    }
    *slots[i] = unit;
  }
  return true;
}

// Fills data from a verified table and stops at the first bad value, after answering. By then data
// may be partly filled, so callers must drop it on false. Nothing in here touches the
// configuration.
bool NodeAxsCfgSingleFlexprofile::unpackFlatBuffer(const fb::AxsCfgSingleFlexProfile* table,
                                                   SingleFlexprofileCfgData& data, const ResponseCallback& callback) {
  if (table == nullptr) {
    answer(callback, DL_INVALID_VALUE, dc::MAIN_INVALID_TABLE, "Invalid single flexprofile fbs");
    return false;
  }
  data.name = str(table->name());
  FlexprofileGroupData& g = data.group;
  // A reference velocity of 0 cannot be told from an absent one.
  if (table->masterAxisRefVel() != 0.0) {
    // NaN also takes this branch, since NaN != 0.0 is true, and is then refused by the check.
    if (!checkAndApplyFbDoubleValues(table->masterAxisRefVel(), g.masterAxisRefVel, "master axis reference velocity",
                                     callback)) {
      return false;
    }
  } else if (table->segments() != nullptr) {
    // The test is for the vector's presence, not its length: a table with an empty segment vector
    // and no velocity is refused too.
    answer(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, "Master axis reference velocity required.");
    return false;
  } else {
    // Without a segment vector no velocity is demanded, and 1.0 is used; a table holding just a
    // name therefore unpacks successfully.
    g.masterAxisRefVel = 1.0;
  }
  g.curveSmithProfileData = str(table->curveSmithProfileData());
  // Two kinds of "no units" part ways here: an absent table sets the marker record, while a
  // present one goes through extractUnitsFromFbs and may give the defaults.
  if (table->units() != nullptr) {
    if (!extractUnitsFromFbs(table->units(), g.units, callback)) return false;
  } else {
    g.units = keepUnitsMarker();
  }
  // Cleared because the loops below only append; a record used twice would otherwise keep the
  // segments and events of the first table.
  g.segments.clear();
  g.segmentAddData.clear();
  g.events.clear();
  g.eventAddData.clear();
  if (table->segments() != nullptr) {
    for (const fb::CfgFlexProfileSegment* s : *table->segments()) {
      ::FML_SegmentDescriptor d{};
      // A null entry still adds a zeroed descriptor and a default add-on record, so later segments
      // keep their index and the two vectors stay the same length.
      if (s != nullptr) {
        const std::pair<double, double*> values[] = {
            {s->gain(), &d.dGain},         {s->range(), &d.dRange},         {s->startVel(), &d.dVelLeft},
            {s->startAcc(), &d.dAccLeft},  {s->startJerk(), &d.dJrkLeft},   {s->endVel(), &d.dVelRight},
            {s->endAcc(), &d.dAccRight},   {s->endJerk(), &d.dJrkRight},    {s->limVel(), &d.dVelLimit},
            {s->limAcc0(), &d.dAccLimit},  {s->limAcc1(), &d.dDecLimit},    {s->limJerk0(), &d.dJrkLimitAcc},
            {s->limJerk1(), &d.dJrkLimitDec}, {s->lambda(), &d.dLambda}};
        // Names for the error text, in the same order as values. Both arrays have 14 entries, and
        // the loop count below must follow if a field is added.
        const char* names[] = {"segment gain",  "segment range", "segment v0",    "segment a0",   "segment j0",
                               "segment v1",    "segment a1",    "segment j1",    "segment limV", "segment limA0",
                               "segment limA1", "segment limJ0", "segment limJ1", "segment lambda"};
        for (std::size_t i = 0; i < 14; ++i) {
          if (!checkAndApplyFbDoubleValues(values[i].first, *values[i].second, names[i], callback)) return false;
        }
        // Widened with its sign: a step mode of -1 is stored as 4294967295. createSegmentsFB keeps
        // the low byte, 255, which as an 8-bit signed number is -1 again.
        d.eStepMode = static_cast<std::uint32_t>(static_cast<std::int32_t>(s->stepMode()));
        d.uMaster = s->master();
      }
      g.segments.push_back(d);
      FlexprofileSegmentAddData add;
      if (s != nullptr) {
        add.pointTableName = str(s->pointTableName());
        add.segmentText = str(s->auxText());
        add.law = static_cast<FlexProfileSegmentLawType>(s->law());
      }
      g.segmentAddData.push_back(add);
    }
  }
  if (table->events() != nullptr) {
    for (const fb::CfgFlexProfileEvent* e : *table->events()) {
      ::FML_EventDescriptor d{};
      FlexprofileEventAddData add;
      if (e != nullptr) {
        d.uSegment = e->segment();
        // The table's trigger number also carries the choice of master in some cases, while the
        // descriptor keeps trigger and master apart. Triggers 3 and 4 always mean master 1,
        // whatever masterIndex says; 5 becomes trigger 4 with master 0. Others keep their number
        // and take the master from masterIndex, where any nonzero index counts as 1. For example,
        // trigger 4 with masterIndex 0 is stored as trigger 4, master 1.
        const std::int32_t trigger = e->trigger();
        const std::uint32_t second = e->masterIndex() != 0 ? 1u : 0u;
        if (trigger == 3 || trigger == 4) {
          d.eTrigger = static_cast<std::uint32_t>(trigger);
          d.uMaster = 1;
        } else if (trigger == 5) {
          d.eTrigger = 4;
          d.uMaster = 0;
        } else {
          d.eTrigger = static_cast<std::uint32_t>(trigger);
          d.uMaster = second;
        }
        if (!checkAndApplyFbDoubleValues(e->triggerValue(), d.dValue, "trigger value", callback)) return false;
        d.eAction = e->action();
        d.uBit = e->eventBit();
        add.eventTag = e->auxValue();
        add.eventText = str(e->auxText());
      }
      // Pushed for a null entry too, so that events and eventAddData remain index-aligned, which
      // createEventsFB relies on to pair them.
      g.events.push_back(d);
      g.eventAddData.push_back(add);
    }
  }
  return true;
}

// Unpacks the whole list before its caller writes anything, so one bad profile refuses them all.
// On false the list still holds the profiles before the bad one and must not be used.
bool NodeAxsCfgSingleFlexprofile::unpackAllSingleProfilesFB(const SingleProfileTables& tables,
                                                            std::vector<SingleFlexprofileCfgData>& list,
                                                            const ResponseCallback& callback) {
  list.clear();
  for (const fb::AxsCfgSingleFlexProfile* t : tables) {
    SingleFlexprofileCfgData data;
    if (!unpackFlatBuffer(t, data, callback)) return false;
    list.push_back(std::move(data));
  }
  return true;
}

// Builds one profile's table from the object's current data. Every string, vector and sub-table is
// created before the final call, because FlatBuffers does not allow another object to be started
// while a table is open.
void NodeAxsCfgSingleFlexprofile::createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                                           const std::string& name, const std::shared_ptr<IFlexprofile>& object,
                                           flatbuffers::Offset<fb::AxsCfgSingleFlexProfile>& out) {
  DiagDataRT diag;
  const auto n = builder.CreateString(name);
  // These starting values are what the table carries if a getter leaves its output alone.
  double refVel = 0.0;
  std::string curveSmith;
  object->getMasterAxisRefVel(name, refVel, address, diag);
  object->getCurveSmithProfileData(name, curveSmith, address, diag);
  const auto cs = builder.CreateString(curveSmith);
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fb::CfgFlexProfileSegment>>> segVec;
  createSegmentsFB(address, builder, name, object, segVec);
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fb::CfgFlexProfileEvent>>> evVec;
  createEventsFB(address, builder, name, object, evVec);
  flatbuffers::Offset<fb::CfgFlexProfileUnits> unitTable;
  createUnitsFB(address, builder, name, object, unitTable);
  out = fb::CreateAxsCfgSingleFlexProfile(builder, n, segVec, evVec, refVel, cs, unitTable);
}

void NodeAxsCfgSingleFlexprofile::createSegmentsFB(
    const std::string& address, flatbuffers::FlatBufferBuilder& builder, const std::string& name,
    const std::shared_ptr<IFlexprofile>& object,
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fb::CfgFlexProfileSegment>>>& out) {
  DiagDataRT diag;
  std::vector<::FML_SegmentDescriptor> segments;
  std::vector<FlexprofileSegmentAddData> segmentAdd;
  // Segments and their add-on data arrive as two vectors that belong together by index.
  object->getGroupSegments(name, segments, segmentAdd, address, diag);
  std::vector<flatbuffers::Offset<fb::CfgFlexProfileSegment>> segmentTables;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const ::FML_SegmentDescriptor& d = segments[i];
    // If the add-on vector is shorter, the remaining segments get a default record instead of a
    // read past its end.
    const FlexprofileSegmentAddData add = i < segmentAdd.size() ? segmentAdd[i] : FlexprofileSegmentAddData{};
    // Both strings must exist before the segment builder is opened; creating one while it is open
    // trips a FlatBuffers assertion.
    const auto pt = builder.CreateString(add.pointTableName);
    const auto aux = builder.CreateString(add.segmentText);
    fb::CfgFlexProfileSegmentBuilder b(builder);
    b.add_gain(d.dGain);
    b.add_range(d.dRange);
    b.add_startVel(d.dVelLeft);
    b.add_startAcc(d.dAccLeft);
    b.add_startJerk(d.dJrkLeft);
    b.add_endVel(d.dVelRight);
    b.add_endAcc(d.dAccRight);
    b.add_endJerk(d.dJrkRight);
    b.add_limVel(d.dVelLimit);
    b.add_limAcc0(d.dAccLimit);
    b.add_limAcc1(d.dDecLimit);
    b.add_limJerk0(d.dJrkLimitAcc);
    b.add_limJerk1(d.dJrkLimitDec);
    b.add_lambda(d.dLambda);
    // Only the low byte goes out, which reverses the sign-extended value that unpackFlatBuffer
    // stored.
    b.add_stepMode(static_cast<std::int8_t>(d.eStepMode & 0xFFu));
    b.add_law(static_cast<fb::FlexProfileSegmentLawType>(add.law));
    b.add_pointTableName(pt);
    b.add_master(d.uMaster);
    b.add_auxText(aux);
    segmentTables.push_back(b.Finish());
  }
  out = builder.CreateVector(segmentTables);
}

// Counterpart of the event loop in unpackFlatBuffer, pairing each descriptor with its add-on
// record by index.
void NodeAxsCfgSingleFlexprofile::createEventsFB(
    const std::string& address, flatbuffers::FlatBufferBuilder& builder, const std::string& name,
    const std::shared_ptr<IFlexprofile>& object,
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fb::CfgFlexProfileEvent>>>& out) {
  DiagDataRT diag;
  std::vector<::FML_EventDescriptor> events;
  std::vector<FlexprofileEventAddData> eventAdd;
  object->getGroupEvents(name, events, eventAdd, address, diag);
  std::vector<flatbuffers::Offset<fb::CfgFlexProfileEvent>> eventTables;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const ::FML_EventDescriptor& d = events[i];
    const FlexprofileEventAddData add = i < eventAdd.size() ? eventAdd[i] : FlexprofileEventAddData{};
    const auto aux = builder.CreateString(add.eventText);
    // Reverses the trigger mapping: trigger 4 with master 0 goes out as 5, and trigger 4 with
    // master 1 stays 4. Without the 5, reading a profile and writing it back would turn master 0
    // into master 1, since a written 4 forces master 1.
    const std::int8_t trigger =
        d.eTrigger == 4 && d.uMaster == 0 ? std::int8_t{5} : static_cast<std::int8_t>(d.eTrigger & 0xFFu);
    // The master is also sent as masterIndex, which matters on a later write only for triggers
    // other than 3, 4 and 5.
    eventTables.push_back(fb::CreateCfgFlexProfileEvent(builder, d.uSegment, trigger, d.dValue, d.uMaster, d.eAction,
                                                        d.uBit, add.eventTag, aux));
  }
  out = builder.CreateVector(eventTables);
}

void NodeAxsCfgSingleFlexprofile::createUnitsFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                                                const std::string& name, const std::shared_ptr<IFlexprofile>& object,
                                                flatbuffers::Offset<fb::CfgFlexProfileUnits>& out) {
  DiagDataRT diag;
  FlexprofileGroupUnitsData units;  // the degree set unless the object has others
  object->getGroupUnitData(name, units, address, diag);
  // Order matters in two places: the strings must come before the table, and they are passed below
  // by position, so two swapped offsets would compile and silently exchange units.
  const auto u0 = builder.CreateString(unitAbbreviation(units.masterPosUnit));
  const auto u1 = builder.CreateString(unitAbbreviation(units.masterVelUnit));
  const auto u2 = builder.CreateString(unitAbbreviation(units.slavePosUnit));
  const auto u3 = builder.CreateString(unitAbbreviation(units.slaveVelUnit));
  const auto u4 = builder.CreateString(unitAbbreviation(units.slaveAccUnit));
  const auto u5 = builder.CreateString(unitAbbreviation(units.slaveJerkUnit));
  // checkUnits goes out as unitsGiven. When it is false, writing the table back gives the default
  // units, even though the table carries six unit texts.
  out = fb::CreateCfgFlexProfileUnits(builder, u0, u1, u2, u3, u4, u5, units.checkUnits);
}

// Uses one builder for all profiles, so that their offsets can be put in one vector. An object
// without profiles yields an empty vector, not a null offset.
void NodeAxsCfgSingleFlexprofile::createAllSingleProfilesFB(const std::string& address,
                                                            flatbuffers::FlatBufferBuilder& builder,
                                                            const std::shared_ptr<IFlexprofile>& object,
                                                            flatbuffers::Offset<SingleProfileTables>& out) {
  std::vector<std::string> names;
  object->getAllGroupNames(names);
  std::vector<flatbuffers::Offset<fb::AxsCfgSingleFlexProfile>> tables;
  for (const auto& n : names) {
    flatbuffers::Offset<fb::AxsCfgSingleFlexProfile> t;
    createFB(address, builder, n, object, t);
    tables.push_back(t);
  }
  out = builder.CreateVector(tables);
}

// Writes one unpacked profile in three steps: create the group, fill it, mark the manager dirty.
// Each failure is answered here or by the manager lookup, so callers just return on false.
bool NodeAxsCfgSingleFlexprofile::writeSingleProfileToCfg(const std::string& address,
                                                          const std::shared_ptr<IFlexprofile>& object,
                                                          const std::string& name,
                                                          const SingleFlexprofileCfgData& data,
                                                          const ResponseCallback& callback) {
  // The name from the address goes first, then the one in the table, then "0". A write to "*" with
  // the table name "p1" goes to "p1"; with no name in the table it goes to "0".
  const std::string profile = !name.empty() ? name : !data.name.empty() ? data.name : "0";
  DiagDataRT diag;
  // The group is created first because setGroup addresses it by name.
  if (flex_result::failed(object->createGroup(profile, address, diag))) {
    if (callback) {
      sendError(callback, DL_INVALID_VALUE, diag.mainDiag, diag.detailDiag,
                "Failed to create/write single FlexProfile %s in configuration", profile.c_str());
    }
    return false;
  }
  DiagCollector collector;
  const std::uint32_t r = object->setGroup(profile, data.group, address, collector);
  if (flex_result::failed(r)) {
    // Each text is a format with exactly one %s for the profile name, filled in by the snprintf
    // below. A new text must keep to that, or the call reads an argument that is not there.
    const char* text = r == flex_result::REF_VEL ? "Failed to write FlexProfile master axis reference velocity of "
                                                   "profile %s to configuration"
                       : r == flex_result::SEGMENT_COUNT ? "Failed to write FlexProfile segments of profile %s to configuration"
                       : r == flex_result::EVENT_COUNT   ? "Failed to write FlexProfile events of profile %s to configuration"
                       : r == flex_result::UNITS
                           ? "Failed to write FlexProfile unit information of profile %s to configuration"
                           : "Failed to write FlexProfile %s to configuration";
    if (callback) {
      // Formatted here first and then passed on through "%s", so a percent sign in the profile
      // name is not taken for a format directive. Text beyond 255 characters is cut.
      char message[256];
      std::snprintf(message, sizeof(message), text, profile.c_str());
      sendErrorWithDiag(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, collector, "%s", message);
    }
    return false;
  }
  // The profile is written; a manager that cannot be found for the address
  // leaves it without the dirty mark and is answered.
  std::shared_ptr<IFlexprofileMgr> mgr;
  if (getAxisFlexprofileManagerByAddress(address, mgr, callback) != DL_OK) return false;
  // Set only after setGroup has succeeded, so a refused profile does not mark the manager as
  // changed.
  mgr->setDirtyFlag();
  return true;
}

// Writes in list order and stops at the first failure; profiles written before it stay written. An
// empty list succeeds and changes nothing. Entries that share a name, or have none and thus go to
// "0", are written to the same group one after the other.
bool NodeAxsCfgSingleFlexprofile::writeAllSingleProfilesToCfg(const std::string& address,
                                                              const std::shared_ptr<IFlexprofile>& object,
                                                              const std::vector<SingleFlexprofileCfgData>& list,
                                                              const ResponseCallback& callback) {
  for (const auto& data : list) {
    if (!writeSingleProfileToCfg(address, object, data.name, data, callback)) return false;
  }
  return true;
}

// Verifies and unpacks in one step. The record owns copies of the texts and numbers, so the
// variant's buffer is not needed once this returns.
bool NodeAxsCfgSingleFlexprofile::unpackVariant(const Variant* value, SingleFlexprofileCfgData& data,
                                                const ResponseCallback& callback) {
  const fb::AxsCfgSingleFlexProfile* table = verifySingle(value);
  if (table == nullptr) {
    answer(callback, DL_INVALID_VALUE, dc::MAIN_INVALID_TABLE, "Unexpected error when verifying single flexprofile fbs");
    return false;
  }
  return unpackFlatBuffer(table, data, callback);
}

void NodeAxsCfgSingleFlexprofile::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> object;
  if (getFlexprofileObjByAddress(address, object, callback) != DL_OK) return;
  std::string name;
  if (!getSingleFlexprofileNameFromAddress(address, name, callback)) return;
  // The profile must exist. The name comes from the address, so a missing one is answered as an
  // invalid address.
  if (!findSingleFlexprofileInObject(*object, name, DL_INVALID_ADDRESS, callback)) return;
  flatbuffers::FlatBufferBuilder builder(1024);
  flatbuffers::Offset<fb::AxsCfgSingleFlexProfile> root;
  createFB(address, builder, name, object, root);
  // Finish writes the root offset; the buffer must not be taken from the builder before that.
  builder.Finish(root);
  answerFlatbuffer(callback, builder);
}

// Checks run from the address to the content: object, name, presence of data, data type, then the
// table itself. The configuration is written only when all have passed, and the final DL_OK is
// sent only if writeSingleProfileToCfg did not fail, because it answers its own errors.
void NodeAxsCfgSingleFlexprofile::onWrite(const std::string& address, const Variant* data,
                                          const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> object;
  if (getFlexprofileObjByAddress(address, object, callback) != DL_OK) return;
  std::string name;
  if (!getSingleFlexprofileNameFromAddress(address, name, callback)) return;
  // "*" leaves the choice of name to the table. It is cleared before the naming check, and the
  // empty name makes writeSingleProfileToCfg look at the table's name.
  if (name == "*") {
    name.clear();
  } else {
    const auto* h = providerHelper();
    // Without the helper the name cannot be checked, and the write is refused as if the name were
    // wrong.
    if (h == nullptr || h->checkName == nullptr || !h->checkName(name)) {
      sendError(callback, DL_INVALID_ADDRESS, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
                "Value does not fit to naming conventions: %s", name.c_str());
      return;
    }
  }
  if (!hasValue(data)) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "Invalid single flexprofile parameter in %s", address.c_str());
    return;
  }
  // Stricter than verifySingle, which takes any buffer type; a client write must be marked as
  // FlatBuffers.
  if (data->getType() != VariantType::FLATBUFFERS) {
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "Invalid single flexprofile parameter type in %s", address.c_str());
    return;
  }
  SingleFlexprofileCfgData record;
  if (!unpackVariant(data, record, callback)) {
    SYNC_TRACE_ERR("Unexpected variant in %s", address.c_str());
    return;
  }
  if (!writeSingleProfileToCfg(address, object, name, record, callback)) return;
  callback(DL_OK, nullptr);
}

// Lists the profile names of the object, whatever name the address holds.
void NodeAxsCfgSingleFlexprofile::onBrowse(const std::string& address, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> object;
  if (getFlexprofileObjByAddress(address, object, callback) != DL_OK) return;
  std::vector<std::string> names;
  object->getAllGroupNames(names);
  answerStrings(callback, names);
}

// Metadata is given only for a profile that exists, although its content is the same for every
// name.
void NodeAxsCfgSingleFlexprofile::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> object;
  if (getFlexprofileObjByAddress(address, object, callback) != DL_OK) return;
  std::string name;
  if (!getSingleFlexprofileNameFromAddress(address, name, callback)) return;
  if (!findSingleFlexprofileInObject(*object, name, DL_INVALID_ADDRESS, callback)) return;
  sendMetaData(typeAddressOf(std::string(cfg::AXS_FLEX_PROFILE_ALL_PROFILES) + "/singleprof"), m_metaData, callback,
               std::string(), true);
}

// Object -----------------------------------------------------------------

NodeAxsCfgFlexprofileObj::NodeAxsCfgFlexprofileObj(IProviderMgr& mgr) : NodeCfgBase(mgr), m_single(mgr) {
  m_metaData.description = "configuration of the flexprofile object of the axis (containing single flexprofiles)";
  m_metaData.bfbsPath = "axsCfgFlexProfileObj.bfbs";
  m_metaData.nodeClass = NODE_CLASS_RESOURCE;
  m_metaData.flags = OP_READ | OP_WRITE;
}

TypeInformation NodeAxsCfgFlexprofileObj::getTypeInformation() const {
  return {{"motion/axs/cfg/functions/coupling/sync-motion/flexprofile", "axsCfgFlexProfileObj.bfbs"}};
}

// The profile vector is built before the object's table is opened, as nested building is not
// allowed. It returns true in every case; the check in onRead is there for the bool interface.
bool NodeAxsCfgFlexprofileObj::createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                                        const std::shared_ptr<IFlexprofile>& object,
                                        flatbuffers::Offset<fb::AxsCfgFlexProfileObj>& out) {
  flatbuffers::Offset<SingleProfileTables> profiles;
  m_single.createAllSingleProfilesFB(address, builder, object, profiles);
  fb::AxsCfgFlexProfileObjBuilder b(builder);
  if (!profiles.IsNull()) b.add_profiles(profiles);
  out = b.Finish();
  return true;
}

// A table without its vector gives an empty list and true, so a write with it is answered DL_OK
// and leaves the configuration as it was.
bool NodeAxsCfgFlexprofileObj::unpackFlatBuffer(const fb::AxsCfgFlexProfileObj* table,
                                                std::vector<SingleFlexprofileCfgData>& list,
                                                const ResponseCallback& callback) {
  if (table == nullptr) {
    answer(callback, DL_INVALID_VALUE, dc::MAIN_INVALID_TABLE, "Invalid flexprofile object fbs");
    return false;
  }
  // Without its vector the table names no profile: nothing changes.
  list.clear();
  if (table->profiles() == nullptr) return true;
  return m_single.unpackAllSingleProfilesFB(*table->profiles(), list, callback);
}

// Same steps as for a single profile, with the object table as root: buffer type, at least 12
// bytes, verification, and only then access.
bool NodeAxsCfgFlexprofileObj::unpackVariant(const Variant* value, std::vector<SingleFlexprofileCfgData>& list,
                                             const ResponseCallback& callback) {
  const fb::AxsCfgFlexProfileObj* table = nullptr;
  if (value != nullptr && Variant::isBufferType(value->getType()) && value->getData() != nullptr &&
      value->getSize() >= 12) {
    const auto* bytes = static_cast<const std::uint8_t*>(value->getData());
    flatbuffers::Verifier verifier(bytes, value->getSize(), 64, 1000000);
    if (verifier.VerifyBuffer<fb::AxsCfgFlexProfileObj>(nullptr)) {
      table = flatbuffers::GetRoot<fb::AxsCfgFlexProfileObj>(bytes);
    }
  }
  if (table == nullptr) {
    answer(callback, DL_INVALID_VALUE, dc::MAIN_INVALID_TABLE, "Unexpected error when verifying flexprofile object fbs");
    return false;
  }
  return unpackFlatBuffer(table, list, callback);
}

void NodeAxsCfgFlexprofileObj::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> object;
  if (getFlexprofileObjByAddress(address, object, callback) != DL_OK) return;
  flatbuffers::FlatBufferBuilder builder(1024);
  flatbuffers::Offset<fb::AxsCfgFlexProfileObj> root;
  if (!createFB(address, builder, object, root)) {
    SYNC_TRACE_ERR("Unexpected error when creating flexprofile object fbs");
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "%s",
              "Failed to create data of flexprofile object");
    return;
  }
  builder.Finish(root);
  answerFlatbuffer(callback, builder);
}

// Writes the profiles named in the table and leaves others alone: it has no step that removes a
// profile missing from the list. The table is unpacked completely first, so a bad value in the
// third profile also keeps the first two from being written.
void NodeAxsCfgFlexprofileObj::onWrite(const std::string& address, const Variant* data,
                                       const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> object;
  if (getFlexprofileObjByAddress(address, object, callback) != DL_OK) return;
  if (!hasValue(data)) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "Invalid flexprofile object parameter in %s", address.c_str());
    return;
  }
  if (data->getType() != VariantType::FLATBUFFERS) {
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "Invalid flexprofile object parameter type in %s", address.c_str());
    return;
  }
  std::vector<SingleFlexprofileCfgData> list;
  if (!unpackVariant(data, list, callback)) {
    SYNC_TRACE_ERR("Unexpected variant in %s", address.c_str());
    return;
  }
  // Marks the manager dirty once for each profile written, through writeSingleProfileToCfg.
  if (!m_single.writeAllSingleProfilesToCfg(address, object, list, callback)) return;
  callback(DL_OK, nullptr);
}

// Asks the manager for the names and not the object, so it needs no flexprofile object to be
// resolved.
void NodeAxsCfgFlexprofileObj::onBrowse(const std::string& address, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofileMgr> mgr;
  if (getAxisFlexprofileManagerByAddress(address, mgr, callback) != DL_OK) return;
  std::vector<std::string> names;
  mgr->getProfileNames(names);
  answerStrings(callback, names);
}

// The object is fetched only to confirm that the address leads to one; its data is not used.
void NodeAxsCfgFlexprofileObj::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> object;
  if (getFlexprofileObjByAddress(address, object, callback) != DL_OK) return;
  sendMetaData(typeAddressOf(cfg::AXS_FLEX_PROFILE), m_metaData, callback, std::string(), true);
}

// All profiles -----------------------------------------------------------

NodeAxsCfgFlexprofileAllProfiles::NodeAxsCfgFlexprofileAllProfiles(IProviderMgr& mgr) : NodeCfgBase(mgr) {
  m_metaData.description = "configuration of all profiles of the axis flexprofile object";
  m_metaData.nodeClass = NODE_CLASS_COLLECTION;
  // No operation flag is set: this node exists to group the profiles below it.
  m_metaData.flags = 0;
}

void NodeAxsCfgFlexprofileAllProfiles::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofileMgr> mgr;
  if (getAxisFlexprofileManagerByAddress(address, mgr, callback) != DL_OK) return;
  // A collection has no table of its own, so a plain string type is given as the second type.
  sendMetaData2(typeAddressOf(cfg::AXS_FLEX_PROFILE_ALL_PROFILES), "types/datalayer/string", m_metaData, callback,
                std::string(), true, std::string());
}

// Validation -------------------------------------------------------------

NodeAxsCfgFlexprofileValidate::NodeAxsCfgFlexprofileValidate(IProviderMgr& mgr) : NodeCfgBase(mgr) {
  m_metaData.description = "validate the configuration of a single flexprofile specified by the profile name";
  m_metaData.nodeClass = NODE_CLASS_PROGRAM;
  m_metaData.flags = OP_CREATE;
}

// Takes the profile name as the data, not from the address, and checks the stored configuration of
// that profile. Nothing is written; DL_OK means that validate did not report a failure.
void NodeAxsCfgFlexprofileValidate::onCreate(const std::string& address, const Variant* data,
                                             const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> object;
  if (getFlexprofileObjByAddress(address, object, callback) != DL_OK) return;
  if (!hasValue(data)) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, DETAIL_PARAMETER, "Invalid parameter in %s",
              address.c_str());
    return;
  }
  if (data->getType() != VariantType::STRING) {
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, DETAIL_PARAMETER, "Invalid parameter type in %s",
              address.c_str());
    return;
  }
  // A string value without text names the empty profile, which no object has.
  const std::string name = data->getString() != nullptr ? data->getString() : "";
  // The name came in as data, so an unknown one is an invalid value here, while the read nodes
  // report an invalid address.
  if (!findSingleFlexprofileInObject(*object, name, DL_INVALID_VALUE, callback)) return;
  // Collects what validate reports, so the error answer can carry those diagnoses and not just the
  // general text.
  DiagCollector collector;
  if (!flex_result::failed(object->validate(name, address, collector))) {
    callback(DL_OK, nullptr);
    return;
  }
  sendErrorWithDiag(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, collector,
                    "Failed to validate single flexprofile %s", name.c_str());
}

void NodeAxsCfgFlexprofileValidate::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> object;
  if (getFlexprofileObjByAddress(address, object, callback) != DL_OK) return;
  sendMetaData("types/datalayer/string", m_metaData, callback, std::string(), true);
}

// Cam-in ------------------------------------------------------------------

NodeAxsCfgCamInObj::NodeAxsCfgCamInObj(IProviderMgr& mgr) : NodeCfgBase(mgr), m_single(mgr) {
  m_metaData.description = "configuration of the camIn object of the axis (containing single flexprofile)";
  m_metaData.bfbsPath = "axsCfgFlexProfileObj.bfbs";
  m_metaData.nodeClass = NODE_CLASS_RESOURCE;
  // Read only, unlike the flexprofile object above, which shares the same table type but also
  // takes writes.
  m_metaData.flags = OP_READ;
}

TypeInformation NodeAxsCfgCamInObj::getTypeInformation() const {
  return {{"motion/axs/cfg/functions/coupling/sync-motion/cam-in", "axsCfgFlexProfileObj.bfbs"}};
}

// Same table layout as the flexprofile object, filled from the cam-in object; a client can read
// both with one schema.
bool NodeAxsCfgCamInObj::createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                                  const std::shared_ptr<IFlexprofile>& object,
                                  flatbuffers::Offset<fb::AxsCfgFlexProfileObj>& out) {
  flatbuffers::Offset<SingleProfileTables> profiles;
  m_single.createAllSingleProfilesFB(address, builder, object, profiles);
  fb::AxsCfgFlexProfileObjBuilder b(builder);
  if (!profiles.IsNull()) b.add_profiles(profiles);
  out = b.Finish();
  return true;
}

void NodeAxsCfgCamInObj::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> object;
  // The lookup is the difference from the flexprofile read: it resolves the axis' cam-in object,
  // and from there on the shared code works on the same interface.
  if (getCamInObjByAddress(address, object, callback) != DL_OK) return;
  flatbuffers::FlatBufferBuilder builder(1024);
  flatbuffers::Offset<fb::AxsCfgFlexProfileObj> root;
  if (!createFB(address, builder, object, root)) {
    SYNC_TRACE_ERR("Unexpected error when creating camIn object fbs");
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "%s",
              "Failed to create data of CamIn flexprofile object");
    return;
  }
  builder.Finish(root);
  answerFlatbuffer(callback, builder);
}

void NodeAxsCfgCamInObj::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> object;
  if (getCamInObjByAddress(address, object, callback) != DL_OK) return;
  sendMetaData(typeAddressOf(cfg::AXS_CAM_IN), m_metaData, callback, std::string(), true);
}

NodeAxsCfgCamInAllProfiles::NodeAxsCfgCamInAllProfiles(IProviderMgr& mgr) : NodeCfgBase(mgr) {
  m_metaData.description = "configuration of all profiles of the axis cam-in flexprofile object";
  m_metaData.nodeClass = NODE_CLASS_COLLECTION;
  m_metaData.flags = 0;
}

// Checks through the axis' flexprofile manager, as the flexprofile collection does, and not
// through the cam-in object.
void NodeAxsCfgCamInAllProfiles::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofileMgr> mgr;
  if (getAxisFlexprofileManagerByAddress(address, mgr, callback) != DL_OK) return;
  sendMetaData2(typeAddressOf(cfg::AXS_CAM_IN_ALL_PROFILES), "types/datalayer/string", m_metaData, callback,
                std::string(), true, std::string());
}

// Read-only view of one cam-in profile. It owns a NodeAxsCfgSingleFlexprofile just for its
// createFB, so the table layout has a single source.
NodeAxsCfgCamInSingleFlexprofile::NodeAxsCfgCamInSingleFlexprofile(IProviderMgr& mgr)
    : NodeCfgBase(mgr), m_single(mgr) {
  m_metaData.description = "configuration of a single cam-in flexprofile of the axis";
  m_metaData.bfbsPath = "axsCfgSingleFlexProfile.bfbs";
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ;
}

TypeInformation NodeAxsCfgCamInSingleFlexprofile::getTypeInformation() const {
  return {{"motion/axs/cfg/functions/coupling/sync-motion/cam-in/profiles/singleprof", "axsCfgSingleFlexProfile.bfbs"}};
}

void NodeAxsCfgCamInSingleFlexprofile::onRead(const std::string& address, const Variant*,
                                              const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> object;
  if (getCamInObjByAddress(address, object, callback) != DL_OK) return;
  std::string name;
  // The cam-in address has its own name parser; the name it yields is then looked up in the cam-in
  // object, and a missing profile is answered as an invalid address.
  if (!getSingleCamInFlexprofileNameFromAddress(address, name, callback)) return;
  if (!findSingleFlexprofileInObject(*object, name, DL_INVALID_ADDRESS, callback)) return;
  flatbuffers::FlatBufferBuilder builder(1024);
  flatbuffers::Offset<fb::AxsCfgSingleFlexProfile> root;
  m_single.createFB(address, builder, name, object, root);
  builder.Finish(root);
  answerFlatbuffer(callback, builder);
}

// Names come from the cam-in object only, so the flexprofiles of the same axis do not show up
// here.
void NodeAxsCfgCamInSingleFlexprofile::onBrowse(const std::string& address, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> object;
  if (getCamInObjByAddress(address, object, callback) != DL_OK) return;
  std::vector<std::string> names;
  object->getAllGroupNames(names);
  answerStrings(callback, names);
}

void NodeAxsCfgCamInSingleFlexprofile::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> object;
  if (getCamInObjByAddress(address, object, callback) != DL_OK) return;
  std::string name;
  if (!getSingleCamInFlexprofileNameFromAddress(address, name, callback)) return;
  if (!findSingleFlexprofileInObject(*object, name, DL_INVALID_ADDRESS, callback)) return;
  // The fixed segment "singleprof" replaces the profile name, which matches the address given in
  // getTypeInformation and gives all cam-in profiles one type.
  sendMetaData(typeAddressOf(std::string(cfg::AXS_CAM_IN_ALL_PROFILES) + "/singleprof"), m_metaData, callback,
               std::string(), true);
}

}  // namespace motion::sync::provider
