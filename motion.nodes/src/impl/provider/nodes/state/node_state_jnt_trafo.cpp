// The joint transformations that kinematics can use, read from the motion
// object factory on every request.

#include <algorithm>

#include "kinStateJntTrafoData_generated.h"
#include "motion/core/debug_trace.h"
#include "motion/core/joint_trafo/i_joint_trafo.h"
#include "motion/core/obj_factory.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/provider_new/nodes/kvp_cfg_node_helper.h"
#include "provider/nodes/state/node_state_nodes.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;
namespace jt = motion::core::joint_trafo;

namespace {

// The array is 23 bytes long, 22 characters plus the terminating zero; the address cuts below
// depend on this sizeof.
constexpr char BASE[] = "motion/state/jnt-trafo";
constexpr std::uint32_t DETAIL_MISSING = 0x0C560270;

using Builder = flatbuffers::FlatBufferBuilder;
using KvpOffset = flatbuffers::Offset<kv_pair::KvpItemVector>;

bool beginsWith(const std::string& text, const char* base) { return text.rfind(base, 0) == 0; }

// The enum value is the array index, so the order must not change: 5 gives "POS_ZX" and 6 gives
// "POS_YZ". Values from 8 on get the fallback text instead of reading past the array.
const char* posCapText(std::uint32_t v) {
  static const char* const t[] = {"NO_POS", "POS_X", "POS_Y", "POS_XY", "POS_Z", "POS_ZX", "POS_YZ", "POS_3D"};
  return v < 8 ? t[v] : "Unknown position capability";
}

// Indexed like the position texts, with ten entries. The axis order differs between the groups: 3
// to 5 run from Z to X, 7 to 9 from X to Z.
const char* oriCapText(std::uint32_t v) {
  static const char* const t[] = {"NO_ORI", "ORI_3D", "ORI_2D",   "ORI_1D_Z", "ORI_1D_Y",
                                  "ORI_1D_X", "ORI_2A", "ORI_1A_X", "ORI_1A_Y", "ORI_1A_Z"};
  return v < 10 ? t[v] : "Unknown orientation capability";
}

// Shifts the kernel's value by one for the schema field: 0, 1 and 2 become 1, 2 and 3. Larger
// values become 1, the same as 0.
std::uint8_t kindToField(std::uint32_t kind) { return kind <= 2 ? static_cast<std::uint8_t>(kind + 1) : 1; }

// An empty map gives a null offset, which the callers test to leave the field out. It writes into
// the builder, so it has to be called before a table is opened there.
KvpOffset properties(Builder& b, const kv_pair::KvpValueMap& map) {
  KvpOffset out;
  if (!map.empty()) kv_pair::KVPCfgNodeHelper::createFbsFromKVPMap(b, map, out);
  return out;
}

// True means the factory is missing and the request has already been answered, so the caller must
// return at once. On false the reference holds a usable factory.
bool noFactory(IObjFactory*& factory, const NodeBase::ResponseCallback& callback) {
  factory = ExtDepMgr::getInstance()->getObjFactory();
  if (factory != nullptr) return false;
  MOV_TRACE_ERR("%s", "Req-Interface missing: objFactory=nullptr");
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_STATE, DETAIL_MISSING, "%s", "");
  return true;
}

// Sends the error answer for both readers; createSingleJntTrafoFB only reports failure by its
// return value and does not know the callback.
void invalidName(const std::string& name, const NodeBase::ResponseCallback& callback) {
  MOV_TRACE_ERR("Invalid joint trafo name %s", name.c_str());
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_STATE, DETAIL_MISSING,
                                      "Invalid joint trafo name %s", name.c_str());
}

}  // namespace

// The description of one parameter of a transformation.
flatbuffers::Offset<fbt::KinStateJntTrafoDataParam> NodeStateJntTrafoData::buildSingleParamFB(
    Builder& b, const jt::CfgParamDescription& p) {
  const auto name = b.CreateString(p.name);
  const auto description = b.CreateString(p.description);
  const auto image = b.CreateString(p.image);
  const auto docu = b.CreateString(p.docuLink);
  const auto group = b.CreateString(p.group);
  const auto valueType = b.CreateString(unitValueTypeToText(static_cast<std::uint32_t>(p.unitValueType)));
  const auto objType = b.CreateString(unitObjTypeToText(static_cast<std::uint32_t>(p.unitObjType)));
  const auto textList = b.CreateVectorOfStrings(p.textList);
  const auto groupDisplay = b.CreateString(p.subGroup);
  const auto props = properties(b, p.properties);
  // From here to Finish the table is open, and FlatBuffers forbids creating strings, vectors or
  // other tables in that time. A new text field therefore needs its offset created above this
  // line.
  fbt::KinStateJntTrafoDataParamBuilder t(b);
  t.add_name(name);
  t.add_description(description);
  t.add_imagePath(image);
  t.add_docuLink(docu);
  t.add_group(group);
  t.add_unitValueType(valueType);
  t.add_unitObjType(objType);
  t.add_textList(textList);
  t.add_varType(kindToField(static_cast<std::uint32_t>(p.varType)));
  t.add_mandatory(p.extraFlag);
  t.add_groupDisplayName(groupDisplay);
  if (!props.IsNull()) t.add_properties(props);
  return t.Finish();
}

// The axis and parameter tables are completed one after the other, and each vector is created only
// when its elements are finished. Empty lists still give vectors, with no elements.
flatbuffers::Offset<fbt::KinStateJntTrafoDataAllParam> NodeStateJntTrafoData::createParameterFB(
    Builder& b, const jt::CfgAllParamDescription& all) {
  std::vector<flatbuffers::Offset<fbt::KinStateJntTrafoDataReqAxis>> axes;
  for (const jt::RequiredAxis& a : all.requiredAxes) {
    const auto name = b.CreateString(a.name);
    const auto description = b.CreateString(a.description);
    const auto image = b.CreateString(a.image);
    const auto docu = b.CreateString(a.docuLink);
    // The properties are built per axis and before the axis table is opened, since they write to
    // the same builder.
    const auto props = properties(b, a.properties);
    fbt::KinStateJntTrafoDataReqAxisBuilder t(b);
    t.add_name(name);
    t.add_description(description);
    t.add_imagePath(image);
    t.add_docuLink(docu);
    t.add_axisType(static_cast<std::int8_t>(a.axisType));
    t.add_mandatory(a.mandatory);
    if (!props.IsNull()) t.add_properties(props);
    axes.push_back(t.Finish());
  }
  const auto axesVector = b.CreateVector(axes);
  std::vector<flatbuffers::Offset<fbt::KinStateJntTrafoDataParam>> params;
  for (const jt::CfgParamDescription& p : all.parameters) params.push_back(buildSingleParamFB(b, p));
  const auto paramsVector = b.CreateVector(params);
  return fbt::CreateKinStateJntTrafoDataAllParam(b, axesVector, paramsVector);
}

// Returns false if the factory does not deliver the object or it is not a joint transformation.
// These checks come before the first write to the builder, and the output offset is set only on
// success.
bool NodeStateJntTrafoData::createSingleJntTrafoFB(const IObjFactory& factory, Builder& b, const std::string& name,
                                                   flatbuffers::Offset<fbt::KinStateJntTrafoDataSingle>& out) {
  const IAmCreatable* object = nullptr;
  // Read as a signed number, a result code with its top bit set is negative and counts as failure.
  // The pointer is tested as well, so a non-negative result without an object is rejected too.
  if (static_cast<std::int32_t>(factory.getConstObj(name.c_str(), ObjFactoryType::JOINT_TRANSFORMATION, object)) < 0 ||
      object == nullptr) {
    return false;
  }
  // The factory hands out the general base type, so the cast checks that the object really has the
  // joint transformation interface used below.
  const auto* trafo = dynamic_cast<const jt::IJointTrafo*>(object);
  if (trafo == nullptr) return false;
  const jt::TrafoDescription& d = trafo->getTrafoDescription();
  // The name is the one the object was requested by, which clients use in the address; the name in
  // the description is stored separately as the display name.
  const auto nameOffset = b.CreateString(name);
  const auto display = b.CreateString(d.name);
  const auto description = b.CreateString(d.description);
  const auto image = b.CreateString(d.image);
  const auto docu = b.CreateString(d.docuLink);
  const auto version = b.CreateString(d.version);
  const auto parameters = createParameterFB(b, trafo->getParameterDescription());
  const auto icon = b.CreateString(d.icon);
  const std::uint8_t type = kindToField(static_cast<std::uint32_t>(trafo->getJointTrafoType()));
  // Held in a local variable because the iterators and value pointers below refer into this map.
  const jt::CapabilityMap caps = trafo->getCapabilities();
  flatbuffers::Offset<flatbuffers::String> pos;
  flatbuffers::Offset<flatbuffers::String> ori;
  // The map is sorted by key, so looking at its first entry is enough to find the position
  // capability under key 0. If it is absent or holds another type, the offset stays null and the
  // field is left out.
  if (!caps.empty() && caps.begin()->first == 0) {
    if (const auto* p = std::get_if<cmd::PosCap>(&caps.begin()->second)) {
      pos = b.CreateString(posCapText(static_cast<std::uint32_t>(*p)));
    }
  }
  // lower_bound gives the first key that is not less than 2. If 2 is missing it may stop at 3, for
  // example, so the key is compared again before the value is read as an orientation capability.
  const auto oriEntry = caps.lower_bound(static_cast<jt::Capability>(2));
  if (oriEntry != caps.end() && oriEntry->first == 2) {
    if (const auto* o = std::get_if<cmd::OriCap>(&oriEntry->second)) {
      ori = b.CreateString(oriCapText(static_cast<std::uint32_t>(*o)));
    }
  }
  const auto props = properties(b, d.properties);
  fbt::KinStateJntTrafoDataSingleBuilder t(b);
  t.add_name(nameOffset);
  t.add_displayName(display);
  t.add_description(description);
  t.add_imagePath(image);
  t.add_docuLink(docu);
  t.add_version(version);
  t.add_trafoType(type);
  t.add_parameters(parameters);
  t.add_iconPath(icon);
  if (!pos.IsNull()) t.add_posCapability(pos);
  if (!ori.IsNull()) t.add_oriCapability(ori);
  if (!props.IsNull()) t.add_properties(props);
  out = t.Finish();
  return true;
}

namespace {

// Scalars that equal their schema default are stored too, so a reader finds fields such as the
// axis type or the mandatory flag even when they hold the default.
Builder catalogueBuilder() {
  Builder b(1024);
  b.ForceDefaults(true);
  b.DedupVtables(true);
  return b;
}

}  // namespace

// As with the filter node, the flag changes only the description; onRead decides from the address
// what it returns.
NodeStateJntTrafoData::NodeStateJntTrafoData(IProviderMgr* mgr, bool all) : NodeBase(mgr) {
  m_metaDataInfo.description =
      all ? "data of the supported joint transformations" : "data of a single supported joint transformation";
  m_metaDataInfo.nodeClass = 3;
  m_metaDataInfo.flags = 1;
}

// The second key repeats the last path part, as onMetadata does when it appends "/jnt-trafo" to
// the base type. The two have to stay in step.
TypeInformation NodeStateJntTrafoData::getTypeInformation() const {
  return {{"motion/state/jnt-trafo", "kinStateJntTrafoData.bfbs"},
          {"motion/state/jnt-trafo/jnt-trafo", "kinStateJntTrafoDataSingle.bfbs"}};
}

void NodeStateJntTrafoData::onBrowse(const std::string& address, const ResponseCallback& callback) {
  IObjFactory* factory = nullptr;
  // The factory is checked before the address, so while it is missing even a wrong path is
  // answered with the missing-interface error.
  if (noFactory(factory, callback)) return;
  if (!beginsWith(address, BASE)) {
    MOV_TRACE_ERR("Invalid path %s given.", address.c_str());
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_STATE, DETAIL_MISSING,
                                        "Invalid path %s given.", address.c_str());
    return;
  }
  if (address == BASE || address == std::string(BASE) + "/*") {
    Variant out;
    // The names come from the factory at the time of the request, so they can be used directly as
    // the last part of a read address.
    out.setValue(factory->browseObj(ObjFactoryType::JOINT_TRANSFORMATION));
    callback(dl::DL_OK, &out);
    return;
  }
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_UNSUPPORTED, MAIN_DIAG_NODE, 0x0C57010B, "not implemented");
}

void NodeStateJntTrafoData::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  IObjFactory* factory = nullptr;
  if (noFactory(factory, callback)) return;
  if (!beginsWith(address, BASE)) {
    MOV_TRACE_ERR("Invalid path %s given.", address.c_str());
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_STATE, DETAIL_MISSING,
                                        "Invalid path %s given.", address.c_str());
    return;
  }
  // For "motion/state/jnt-trafo/abc" the cut at 22 leaves "/abc", and substr(1) passes on "abc".
  // The base address leaves nothing and selects the whole catalogue.
  const std::string rest = address.substr(sizeof BASE - 1);
  Variant out;
  const bool read = rest.empty() ? readAllData(*factory, out, callback) : readSingleData(*factory, rest.substr(1), out, callback);
  // Both readers answer their own failures, so the callback is used here only on success and each
  // request gets one answer.
  if (read) callback(dl::DL_OK, &out);
}

// One transformation that cannot be built ends the whole read: the error names it, and the entries
// collected so far are dropped with the builder.
bool NodeStateJntTrafoData::readAllData(const IObjFactory& factory, Variant& out, const ResponseCallback& callback) {
  auto b = catalogueBuilder();
  std::vector<flatbuffers::Offset<fbt::KinStateJntTrafoDataSingle>> all;
  for (const std::string& name : factory.browseObj(ObjFactoryType::JOINT_TRANSFORMATION)) {
    flatbuffers::Offset<fbt::KinStateJntTrafoDataSingle> one;
    if (!createSingleJntTrafoFB(factory, b, name, one)) {
      invalidName(name, callback);
      return false;
    }
    all.push_back(one);
  }
  const auto vector = b.CreateVector(all);
  b.Finish(fbt::CreateKinStateJntTrafoData(b, vector));
  out.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return true;
}

// Uses the same table as the catalogue entries but makes it the root of the buffer, matching the
// type for single transformations. The output is written only when the build succeeds.
bool NodeStateJntTrafoData::readSingleData(const IObjFactory& factory, const std::string& name, Variant& out,
                                           const ResponseCallback& callback) {
  auto b = catalogueBuilder();
  flatbuffers::Offset<fbt::KinStateJntTrafoDataSingle> one;
  if (!createSingleJntTrafoFB(factory, b, name, one)) {
    invalidName(name, callback);
    return false;
  }
  b.Finish(one);
  out.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return true;
}

void NodeStateJntTrafoData::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type = std::string("types/") + BASE;
  if (address != BASE) {
    type += "/jnt-trafo";
    // The full sizeof of 23 also skips the slash, so "motion/state/jnt-trafo/abc" gives "abc". An
    // address that ends with the slash has exactly 23 characters and gives an empty name.
    const std::string name = address.size() > sizeof BASE ? address.substr(sizeof BASE) : "";
    // The factory is needed only to check a concrete name. The base address, an empty name and "*"
    // therefore get their metadata even while no factory is available.
    if (!name.empty() && name != "*") {
      IObjFactory* factory = nullptr;
      if (noFactory(factory, callback)) return;
      const auto names = factory->browseObj(ObjFactoryType::JOINT_TRANSFORMATION);
      if (std::find(names.begin(), names.end(), name) == names.end()) {
        ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_STATE, DETAIL_MISSING,
                                            "Invalid address %s", address.c_str());
        return;
      }
    }
  }
  ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
}

}  // namespace motion::core::provider_new
