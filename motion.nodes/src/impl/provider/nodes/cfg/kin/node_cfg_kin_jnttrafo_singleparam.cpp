/*
 * Reads and writes one parameter value inside a joint-transformation set. A request address is
 * split into set, group and parameter, the set is fetched, and the parameter's description from
 * the transformation decides its kind and unit. A read converts the stored SI value and builds a
 * table; a write converts back to SI, replaces the one entry in the local set and stores the whole
 * set again. The helpers answer the callback themselves when they fail, so a caller that gets a
 * failure must return without answering a second time.
 */
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_singleparam.h"

#include <cmath>

#include "motion/core/motion_constants.h"
#include "motion/core/unit_helper.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_axs_assign.h"

namespace motion::core::provider_new {

using namespace jnt_trafo_cfg;

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;
namespace nt = node_tree;

namespace {

// Values in a parameter description that mean no unit. If either one is set, getTargetUnit does
// not look up the configured unit; a double whose object type is UNIT_OBJ_NONE is passed through
// unconverted.
constexpr std::uint32_t UNIT_OBJ_NONE = 3;
constexpr std::uint32_t UNIT_VALUE_NONE = 9;

// Used for diagnostic texts. UNIT_OBJ_NONE (3) has no case of its own and therefore shows up as
// "invalid" in a message.
const char* unitObjTypeText(std::uint32_t type) {
  switch (type) {
    case 0: return "linear";
    case 1: return "rotational";
    case 2: return "linear+rotational";
    default: return "invalid";
  }
}

// The size check keeps a value from outside the table from indexing past its end; such a value is
// named "invalid".
const char* unitValueTypeText(std::uint32_t type) {
  return type < UNIT_VALUE_TYPE_STR.size() ? UNIT_VALUE_TYPE_STR[type] : "invalid";
}

}  // namespace

NodeCfgKinJntTrafoSingleParam::NodeCfgKinJntTrafoSingleParam(IProviderMgr* providerMgr)
    : NodeCfgKinJntTrafoBase(providerMgr) {
  m_metaDataInfo.bfbsPath = "kinCfgJntTrafoSingleParam.bfbs";
  m_metaDataInfo.description = "configuration of a single parameter of an joint transformation set";
  m_metaDataInfo.nodeClass = 3;
  m_metaDataInfo.flags = 3;
}

// Takes the schema path from the metadata the constructor filled in, so type information and
// metadata name the same bfbs file.
TypeInformation NodeCfgKinJntTrafoSingleParam::getTypeInformation() const {
  return {{"motion/kin/cfg/coord-systems/mcs/param/groups/pargroup/parname", m_metaDataInfo.bfbsPath.c_str()}};
}

// First step of a read and of a write. It turns the address into the keys the later steps search
// by and fills set with the stored set. The group segment goes through groupKeyOf, because
// descriptions and paramGroups are looked up by that key and not by the address text. On false the
// callback has been answered and the outputs may be partly filled.
bool NodeCfgKinJntTrafoSingleParam::prepareSingleparam(const std::string& address, std::string& groupKey,
                                                       std::string& paramName, std::string& setName,
                                                       cfg::MCSSet& set, const ResponseCallback& callback) {
  std::string group;
  if (!splitAddress(address, false, &setName, &group, &paramName)) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Invalid address: %s", address.c_str());
    return false;
  }
  groupKey = groupKeyOf(group);
  IObjFactory* factory = nullptr;
  cfg::IMcs* mcs = nullptr;
  if (!fillLocalPointers(address, callback, factory, mcs)) return false;
  if (isMotionFailure(mcs->getJntTrafoSet(setName, set))) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Unknown set: %s", setName.c_str());
    return false;
  }
  return true;
}

// Searches the description list of the named transformation for the first entry matching both
// group and name. An unknown transformation and an unknown parameter end in the same
// invalid-address answer. On success mcs is set too, which writeFBToCfg uses later to store the
// set.
bool NodeCfgKinJntTrafoSingleParam::getDescription(const std::string& address, const std::string& groupKey,
                                                   const std::string& paramName, const std::string& jointTrafoName,
                                                   std::uint32_t& unitObjType, std::uint32_t& unitValueType,
                                                   std::uint32_t& varType, cfg::IMcs*& mcs,
                                                   const ResponseCallback& callback) {
  IObjFactory* factory = nullptr;
  if (!fillLocalPointers(address, callback, factory, mcs)) return false;
  if (const joint_trafo::IJointTrafo* trafo = findTrafo(factory, jointTrafoName)) {
    for (const auto& d : trafo->getParameterDescription().parameters) {
      if (d.group == groupKey && d.name == paramName) {
        unitObjType = static_cast<std::uint32_t>(d.unitObjType);
        unitValueType = static_cast<std::uint32_t>(d.unitValueType);
        varType = static_cast<std::uint32_t>(d.varType);
        return true;
      }
    }
  }
  answer(callback, dl::DL_INVALID_ADDRESS, "Invalid address: %s", address.c_str());
  return false;
}

// Chooses the unit for the wire value, shared by read and write. A unit named in the table wins,
// provided it can be parsed and fits the description; otherwise the unit configured for the
// kinematics is taken. A parameter without a unit returns true with UNIT_NONE, so success alone
// does not mean that there is a unit to convert with.
bool NodeCfgKinJntTrafoSingleParam::getTargetUnit(const std::string& address, const Table* request,
                                                  std::uint32_t unitObjType, std::uint32_t unitValueType, Unit& unit,
                                                  const ResponseCallback& callback) {
  unit = UNIT_NONE;
  if (request != nullptr && request->unit() != nullptr) {
    const char* text = request->unit()->c_str();
    Unit given = UNIT_NONE;
    if (!UnitHelper::uriStringToEnum(text, given)) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_INVALID_UNIT,
                                          "Invalid unit: %s", text);
      return false;
    }
    // A unit can be well known and still be wrong here, such as an angle unit for a linear
    // parameter. The two cases carry different detail codes, so a client can tell a misspelt unit
    // from an unsuitable one.
    if (!UnitHelper::validateUnit(static_cast<UnitObjType>(unitObjType), static_cast<UnitValueType>(unitValueType),
                                  given)) {
      ProviderHelper::sendDlErrorResponse(
          callback, dl::DL_INVALID_VALUE, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_UNIT_MISMATCH,
          "Unit %s does not match the unitObjType=%s and valueType=%s of the description.", text,
          unitObjTypeText(unitObjType), unitValueTypeText(unitValueType));
      return false;
    }
    unit = given;
    return true;
  }
  // Nothing to look up without a unit. This must come before the check of the configured object
  // type below, which a description of type 3 could otherwise fail.
  if (unitObjType == UNIT_OBJ_NONE || unitValueType == UNIT_VALUE_NONE) return true;
  std::string kin;
  if (!ProviderHelper::getKinName(address, kin)) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Invalid kin address: %s", address.c_str());
    return false;
  }
  // Rotational parameters follow the orientation units, the other object types the general units
  // of the kinematics. For a kinematics named Robot the '*' in the node pattern becomes Robot.
  // Both patterns must contain a '*': without one, find returns npos and replace throws
  // std::out_of_range.
  std::string unitNode = unitObjType == UNIT_OBJ_ROTATIONAL ? nt::KIN_CFG_ORIENTATION : nt::KIN_CFG_UNITS;
  unitNode.replace(unitNode.find('*'), 1, kin);
  UnitObjType configured = UNIT_OBJ_LINEAR;
  if (!getStandardUnit(unitNode, static_cast<UnitValueType>(unitValueType), unit, configured, callback)) return false;
  // The configured units must be of the described object type, or of UNIT_OBJ_ANY, which fits them
  // all. With a description of linear (0) and configured units of rotational (1) the request is
  // refused, and the message names both types.
  if (configured != unitObjType && configured != UNIT_OBJ_ANY) {
    answer(callback, dl::DL_INVALID_HANDLE,
           "Default unit object type %s do not match with expected unit object type %s (from the description)",
           unitObjTypeText(configured), unitObjTypeText(unitObjType));
    return false;
  }
  return true;
}

// Builds the table for one parameter from its description and the value in set. The builder is
// left unfinished, so the caller must call Finish with out. On false the callback has been
// answered and out is not set.
bool NodeCfgKinJntTrafoSingleParam::createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                                             const std::string& groupKey, const std::string& paramName,
                                             const cfg::MCSSet& set, flatbuffers::Offset<Table>& out,
                                             const Table* request, const ResponseCallback& callback) {
  std::uint32_t objType = 0;
  std::uint32_t valueType = 0;
  std::uint32_t varType = 0;
  cfg::IMcs* mcs = nullptr;
  if (!getDescription(address, groupKey, paramName, set.jntTrafo, objType, valueType, varType, mcs, callback)) {
    return false;
  }
  // A described parameter the set holds no value for: the set was not
  // stored through the kernel's set store.
  const auto group = set.paramGroups.find(groupKey);
  if (group == set.paramGroups.end() || group->second.count(paramName) == 0) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Invalid address: %s", address.c_str());
    return false;
  }
  // The check above guarantees the entry, so at() cannot throw. The reference points into set,
  // which must stay unchanged while it is in use.
  const joint_trafo::ParamValue& stored = group->second.at(paramName);
  // A request that names no parameter or another one is dropped, not refused: its unit is ignored
  // and the value is answered in the configured unit. A write is stricter and refuses a wrong
  // name.
  if (request != nullptr && (request->name() == nullptr || request->name()->str() != paramName)) request = nullptr;
  Unit unit = UNIT_NONE;
  if (!getTargetUnit(address, request, objType, valueType, unit, callback)) return false;
  // A stored double is answered as it is stored; only a described double
  // is converted into its unit.
  const double* storedDouble = std::get_if<double>(&stored);
  double number = storedDouble != nullptr ? *storedDouble : 0.0;
  const char* unitText = nullptr;
  // The described and the stored kind can differ. A parameter described as double must hold a
  // double to be converted; a mismatch is an error here, while for the other described kinds the
  // stored kind decides which value field is filled.
  if (varType == joint_trafo::CFG_VAR_DOUBLE) {
    const double* d = std::get_if<double>(&stored);
    if (d == nullptr) {
      answer(callback, dl::DL_SUBMODULE_FAILURE, "The jnt Trafos valueType %s cannot be converted to %s",
             unitValueTypeText(valueType), "double");
      return false;
    }
    number = *d;
    // Converts from SI into the chosen unit: a stored length of 0.5 goes out as 500 when
    // millimetres are requested. A description with an object type but no usable unit or value
    // type is an error, because the number would otherwise go out without a statement of its unit.
    if (objType != UNIT_OBJ_NONE) {
      unitText = UnitHelper::unitToURIString(unit);
      if (unit == UNIT_NONE || valueType == UNIT_VALUE_NONE ||
          !UnitHelper::convertFromSI(static_cast<UnitObjType>(objType), static_cast<UnitValueType>(valueType), *d,
                                     unit, number)) {
        answer(callback, dl::DL_SUBMODULE_FAILURE, "The jnt Trafos valueType %s cannot be converted to %s",
               unitValueTypeText(valueType), unitText != nullptr ? unitText : "");
        return false;
      }
    }
  }
  // FlatBuffers does not allow a string to be created while a table is being built, so the strings
  // have to be finished before the table builder below is opened.
  const auto nameOffset = builder.CreateString(paramName);
  flatbuffers::Offset<flatbuffers::String> unitOffset;
  if (unitText != nullptr) unitOffset = builder.CreateString(unitText);
  flatbuffers::Offset<flatbuffers::String> textOffset;
  if (const auto* text = std::get_if<std::string>(&stored)) textOffset = builder.CreateString(*text);
  fbt::KinCfgJntTrafoSingleParamBuilder b(builder);
  b.add_name(nameOffset);
  if (std::holds_alternative<std::string>(stored)) {
    b.add_value_string(textOffset);
  } else if (const auto* i = std::get_if<std::int64_t>(&stored)) {
    // A zero is not written, so the field is absent from the table. The same holds for a double of
    // 0.0, whose unit is still added when there is one.
    if (*i != 0) b.add_value_integer(*i);
  } else {
    if (number != 0.0) b.add_value_double(number);
    if (!unitOffset.IsNull()) b.add_unit(unitOffset);
  }
  out = b.Finish();
  return true;
}

// Changes one entry in the caller's copy of the set and stores the complete set, so the other
// parameters travel along as they were read. A result other than DL_OK means that the callback has
// already been answered; the result code need not equal the code sent. For example, an unknown
// parameter is answered with DL_INVALID_ADDRESS but returned as DL_SUBMODULE_FAILURE.
NodeBase::DlResult NodeCfgKinJntTrafoSingleParam::writeFBToCfg(const std::string& address,
                                                               const std::string& groupKey,
                                                               const std::string& paramName,
                                                               const std::string& setName, cfg::MCSSet& set,
                                                               const Table* value,
                                                               const ResponseCallback& callback) {
  std::uint32_t objType = 0;
  std::uint32_t valueType = 0;
  std::uint32_t varType = 0;
  cfg::IMcs* mcs = nullptr;
  // Only described parameters are written, and in their described kind:
  // the table's other value fields never make an entry of another kind.
  if (!getDescription(address, groupKey, paramName, set.jntTrafo, objType, valueType, varType, mcs, callback)) {
    return dl::DL_SUBMODULE_FAILURE;
  }
  // A missing name is accepted, since the address already identifies the parameter. A name that
  // contradicts the address is refused before anything is changed.
  if (value->name() != nullptr && value->name()->str() != paramName) {
    answer(callback, dl::DL_INVALID_VALUE, "Invalid parameter name: %s", paramName.c_str());
    return dl::DL_INVALID_VALUE;
  }
  // The switch below dereferences value_string() without a check of its own, so a string parameter
  // without text has to be turned away here.
  if (varType == joint_trafo::CFG_VAR_STRING && value->value_string() == nullptr) {
    answer(callback, dl::DL_INVALID_VALUE, "%s", "The given value cannot be written because the description type is STRING.");
    return dl::DL_INVALID_VALUE;
  }
  Unit unit = UNIT_NONE;
  if (!getTargetUnit(address, value, objType, valueType, unit, callback)) return dl::DL_SUBMODULE_FAILURE;
  joint_trafo::ParamValue fresh;
  switch (varType) {
    case joint_trafo::CFG_VAR_DOUBLE: {
      double number = value->value_double();
      // NaN or infinity would reach the transformation's maths; any finite
      // number is the transformation's own to judge.
      const char* reason = std::isfinite(number) ? nullptr : checkValue(number);
      if (reason != nullptr) {
        answer(callback, dl::DL_SUBMODULE_FAILURE, "Invalid value %f for %s given (%s)", number, paramName.c_str(),
               reason);
        return dl::DL_SUBMODULE_FAILURE;
      }
      // The reverse of the read: the number is brought to SI before it is stored, so 500 in
      // millimetres becomes 0.5. Without an object type the number is stored as it was sent.
      if (objType != UNIT_OBJ_NONE) {
        double si = 0.0;
        if (unit == UNIT_NONE || valueType == UNIT_VALUE_NONE ||
            !UnitHelper::convertToSI(static_cast<UnitObjType>(objType), static_cast<UnitValueType>(valueType),
                                     number, unit, si)) {
          const char* unitText = UnitHelper::unitToURIString(unit);
          answer(callback, dl::DL_SUBMODULE_FAILURE, "The jnt Trafos valueType %s cannot be converted from %s",
                 unitValueTypeText(valueType), unitText != nullptr ? unitText : "");
          return dl::DL_SUBMODULE_FAILURE;
        }
        number = si;
      }
      fresh = number;
      break;
    }
    case joint_trafo::CFG_VAR_INT64: fresh = std::int64_t{value->value_integer()}; break;
    case joint_trafo::CFG_VAR_STRING: fresh = value->value_string()->str(); break;
    default: break;
  }
  // Kinds above CFG_VAR_STRING leave the entry alone. The operator[] calls create the group and
  // the parameter if the set does not hold them yet, so a described parameter that a read reports
  // as missing can be added by a write.
  if (varType <= joint_trafo::CFG_VAR_STRING) set.paramGroups[groupKey][paramName] = std::move(fresh);
  // Up to this point only the local copy was changed; this call hands the set over. If it fails,
  // the changed copy is discarded when onWrite returns.
  if (isMotionFailure(mcs->setJntTrafoSet(setName, set))) {
    answerState(callback, dl::DL_SUBMODULE_FAILURE, "Parameter of joint trafo can be changed only in state CONFIG");
    return dl::DL_SUBMODULE_FAILURE;
  }
  return dl::DL_OK;
}

void NodeCfgKinJntTrafoSingleParam::onRead(const std::string& address, const Variant* data,
                                           const ResponseCallback& callback) {
  std::string groupKey;
  std::string paramName;
  std::string setName;
  cfg::MCSSet set;
  if (!prepareSingleparam(address, groupKey, paramName, setName, set, callback)) return;
  // Stays null when the read carries no request table, which createFB and getTargetUnit accept:
  // the value is then answered in the configured unit.
  const Table* request = nullptr;
  if (!optionalRequest(data, request)) {
    answer(callback, dl::DL_TYPE_MISMATCH, "Invalid data");
    return;
  }
  flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
  flatbuffers::Offset<Table> table;
  if (!createFB(address, builder, groupKey, paramName, set, table, request, callback)) return;
  builder.Finish(table);
  Variant value;
  setFlatbuffersValue(value, builder);
  callback(dl::DL_OK, &value);
}

void NodeCfgKinJntTrafoSingleParam::onWrite(const std::string& address, const Variant* data,
                                            const ResponseCallback& callback) {
  // The table is verified before the address is looked at, so bad data is reported as a type
  // mismatch even if the address is wrong too. A read does it in the opposite order.
  const Table* table = verifiedTable<Table>(data);
  if (table == nullptr) {
    answer(callback, dl::DL_TYPE_MISMATCH, "Invalid data");
    return;
  }
  std::string groupKey;
  std::string paramName;
  std::string setName;
  cfg::MCSSet set;
  if (!prepareSingleparam(address, groupKey, paramName, setName, set, callback)) return;
  // Success is the one outcome still to be answered here; the failing paths in writeFBToCfg have
  // already sent their answer.
  if (writeFBToCfg(address, groupKey, paramName, setName, set, table, callback) == dl::DL_OK) {
    callback(dl::DL_OK, nullptr);
  }
}

// Lists the parameter names of a group. The address has no parameter segment here, hence the
// different splitAddress flag and the null pointer in place of a name. The set itself is not
// fetched in this method; getAllParameter gets its name and the group key and fills in the list.
void NodeCfgKinJntTrafoSingleParam::onBrowse(const std::string& address, const ResponseCallback& callback) {
  std::string setName;
  std::string group;
  if (!splitAddress(address, true, &setName, &group, nullptr)) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Invalid address: %s", address.c_str());
    return;
  }
  IObjFactory* factory = nullptr;
  cfg::IMcs* mcs = nullptr;
  if (!fillLocalPointers(address, callback, factory, mcs)) return;
  std::vector<std::string> names;
  if (!getAllParameter(factory, mcs, setName, groupKeyOf(group), callback, names)) return;
  Variant value;
  value.setValue(names);
  callback(dl::DL_OK, &value);
}

void NodeCfgKinJntTrafoSingleParam::onMetadata(const std::string& address, const ResponseCallback& callback) {
  answerJntTrafoMetadata(*this, m_metaDataInfo, address, callback);
}

}  // namespace motion::core::provider_new
