/*
 * Converts safe zones and work areas between the configuration's records and FlatBuffers tables,
 * and answers create, remove, browse, read, write and metadata requests for them. A read runs from
 * readCfg through buildFB, which turns stored SI values into each entry's own unit. A write runs
 * from writeCfg through checkFbFieldsWrite, extractFB and extractBox back to SI, and reaches the
 * configuration after all of them have succeeded. The coordinate system decides how many box
 * entries count and which units fit, so it has to be known before the box is touched.
 */
#include "provider/nodes/cfg/sys/node_cfg_sys_safezone.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;
using DlResult = NodeBase::DlResult;

namespace {

constexpr std::int32_t COS_ACS = 4;
// getTypeInformation registers the type under this path and onMetadata asks for it by the same
// path, so both must use this one constant.
constexpr const char* AREA_TYPE = "motion/cfg/safe-areas/area-name";

MetaDataInfo info() {
  MetaDataInfo i;
  i.description = "configuration of a kinematics safe zone or work area";
  i.bfbsPath = "sysCfgSafeArea.bfbs";
  return i;
}

// ACS zones use 16 entries of mixed unit kinds, other systems 3 linear ones. zone.box therefore
// needs room for 16 entries, and buildFB and extractBox must take count and kind from the same
// coordinate system.
std::uint32_t boxCount(std::int32_t cos) { return cos == COS_ACS ? 16u : 3u; }
UnitObjType boxKind(std::int32_t cos) { return cos == COS_ACS ? UNIT_OBJ_ANY : UNIT_OBJ_LINEAR; }

// The number is the position in the list plus one: "PCS" gives 1 and "ACS", at index 3, gives 4,
// which has to match COS_ACS. An unknown text gives 0, which cosText shows as "UNDEF".
std::int32_t cosValue(const std::string& text) {
  static const char* const texts[] = {"PCS", "WCS", "MCS", "ACS", "CCS", "TCS"};
  for (std::int32_t i = 0; i < 6; ++i) {
    if (text == texts[i]) return i + 1;
  }
  return 0;
}

// Reverses cosValue, with "UNDEF" put in front so that the number is the index itself. Both lists
// must keep the same order; numbers outside 0 to 6 also give "UNDEF".
const char* cosText(std::int32_t cos) {
  static const char* const texts[] = {"UNDEF", "PCS", "WCS", "MCS", "ACS", "CCS", "TCS"};
  return cos >= 0 && cos <= 6 ? texts[cos] : "UNDEF";
}

}  // namespace

NodeCfgSysSafeZone::NodeCfgSysSafeZone(IProviderMgr* providerMgr) : NodeCfgFb<cfg::ISysCfg>(providerMgr) {
  m_metaDataInfo = variableInfo(info());
  m_metaDataInfo.nodeClass = 5;
  m_metaDataInfo.flags = 11;
}

cfg::SafeZone sys_cfg::defaultSafeZone() {
  cfg::SafeZone zone{};
  for (auto& entry : zone.box) entry = {0.0, 1.0, UNIT_M, false};
  zone.geometry = 0;
  // 3 is "MCS" in cosText, so a default zone uses three linear entries.
  zone.cos = static_cast<cmd::kin::CmdTargetCOS>(3);
  zone.type = cfg::SafeZoneType::SAFE_ZONE;
  return zone;
}

DlResult NodeCfgSysSafeZone::buildFB(flatbuffers::FlatBufferBuilder& builder, const std::string& name,
                                     const cfg::ISafeZones* zones, const ResponseCallback& callback,
                                     flatbuffers::Offset<Table>& offset) {
  // One consistent copy of the zone rather than three questions.
  cfg::SafeZone zone{};
  // A zone with another geometry than 0 is refused just like an unknown name, because the table
  // built below has fields for boxes alone.
  if (!zones->getSafeZone(name, zone) || zone.geometry != 0) {
    sys_cfg::answer(callback, dl::DL_INVALID_VALUE, "Invalid safe zone or work area name %s", name.c_str());
    return dl::DL_FAILED;
  }
  const std::uint32_t count = boxCount(static_cast<std::int32_t>(zone.cos));
  const UnitObjType kind = boxKind(static_cast<std::int32_t>(zone.cos));
  std::vector<flatbuffers::Offset<fbt::SysCfgSafeAreaBox>> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    const cfg::SafeZoneBoxEntry& e = zone.box[i];
    double min = 0.0;
    double max = 0.0;
    Unit unit = e.unit;
    // Both limits convert or neither does: if one fails, both go out as stored, with metre as
    // unit, so that a table entry never mixes a converted limit with an unconverted one. A limit
    // of 0.5 with unit mm goes out as 500.
    if (!UnitHelper::convertFromSI(kind, UnitValueType::POSITION, e.min, e.unit, min) ||
        !UnitHelper::convertFromSI(kind, UnitValueType::POSITION, e.max, e.unit, max)) {
      min = e.min;
      max = e.max;
      unit = UNIT_M;
    }
    const char* text = UnitHelper::unitToString(unit);
    // FlatBuffers forbids building a string while a table is open, so the unit text is finished
    // before its entry, and likewise the name, the coordinate system and the vector before the
    // outer table.
    const auto unitOffset = builder.CreateString(text != nullptr ? text : "");
    entries.push_back(fbt::CreateSysCfgSafeAreaBox(builder, min, max, unitOffset, e.active));
  }
  const auto nameOffset = builder.CreateString(name);
  const auto cosOffset = builder.CreateString(cosText(static_cast<std::int32_t>(zone.cos)));
  const auto box = builder.CreateVector(entries);
  offset = fbt::CreateSysCfgSafeArea(builder, nameOffset, cosOffset,
                                     static_cast<std::int8_t>(static_cast<std::int32_t>(zone.type)), box);
  return dl::DL_OK;
}

// An empty name is filled from the table, while a given one wins and the table's name is not
// looked at. writeCfg passes the name from the address, so a differing name in the data does not
// redirect the write. Failures found here are answered here and returned as DL_FAILED.
DlResult NodeCfgSysSafeZone::extractFB(const Table* table, cfg::SafeZone& zone, std::string& name,
                                       const ResponseCallback& callback) {
  if (name.empty()) {
    if (table->name() == nullptr) {
      sys_cfg::answer(callback, dl::DL_TYPE_MISMATCH, "Missing name in safe zone or work area configuration data");
      return dl::DL_FAILED;
    }
    name = table->name()->str();
  }
  // The coordinate system must be settled before extractBox runs, which derives entry count and
  // unit kind from it. Without a text it is MCS.
  zone.cos = static_cast<cmd::kin::CmdTargetCOS>(3);
  if (table->coord_system() != nullptr) zone.cos = static_cast<cmd::kin::CmdTargetCOS>(cosValue(table->coord_system()->str()));
  zone.type = static_cast<cfg::SafeZoneType>(static_cast<std::int32_t>(table->type()));
  // Without a box the zone keeps the entries the caller put in. writeCfg rules this case out
  // beforehand with checkFbFieldsWrite.
  if (table->box() != nullptr) return extractBox(table, zone, name, callback);
  return dl::DL_OK;
}

DlResult NodeCfgSysSafeZone::extractBox(const Table* table, cfg::SafeZone& zone, const std::string& name,
                                        const ResponseCallback& callback) {
  const std::uint32_t count = boxCount(static_cast<std::int32_t>(zone.cos));
  const UnitObjType kind = boxKind(static_cast<std::int32_t>(zone.cos));
  const auto* box = table->box();
  // The size must match exactly: 4 entries for an MCS zone are refused, as are 3 for an ACS zone.
  if (box->size() != count) {
    sys_cfg::answer(callback, dl::DL_INVALID_VALUE, "Not enough defined zone boxes. Expected: %d",
                    static_cast<int>(count));
    return dl::DL_FAILED;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto* e = box->Get(i);
    // Every field must be written, also one equal to its default.
    const auto* fields = reinterpret_cast<const flatbuffers::Table*>(e);
    if (!fields->CheckField(fbt::SysCfgSafeAreaBox::VT_POS_MIN) ||
        !fields->CheckField(fbt::SysCfgSafeAreaBox::VT_POS_MAX) || e->unit() == nullptr ||
        !fields->CheckField(fbt::SysCfgSafeAreaBox::VT_ACTIVE)) {
      sys_cfg::answer(callback, dl::DL_TYPE_MISMATCH, "Invalid safe zone or work area configuration data");
      return dl::DL_FAILED;
    }
    cfg::SafeZoneBoxEntry& entry = zone.box[i];
    entry.active = e->active();
    Unit unit{};
    double min = 0.0;
    double max = 0.0;
    // The unit comes first, as both conversions depend on it. 500 with "mm" is kept as 0.5
    // together with the unit mm, which buildFB needs to show 500 again. On failure the entries
    // before this one are already changed, so the caller must drop the zone.
    if (!UnitHelper::stringToEnum(e->unit()->c_str(), unit) ||
        !UnitHelper::convertToSI(kind, UnitValueType::POSITION, e->pos_min(), unit, min) ||
        !UnitHelper::convertToSI(kind, UnitValueType::POSITION, e->pos_max(), unit, max)) {
      sys_cfg::answer(callback, dl::DL_INVALID_VALUE,
                      "Invalid unit in the safe zone or work area configuration data. Zone %s, Idx: %d , Unit %s",
                      name.c_str(), static_cast<int>(i), e->unit()->c_str());
      return dl::DL_FAILED;
    }
    entry.unit = unit;
    entry.min = min;
    entry.max = max;
  }
  return dl::DL_OK;
}

DlResult NodeCfgSysSafeZone::checkFbFieldsWrite(const Table* table, const ResponseCallback& callback) {
  if (table->box() == nullptr) {
    sys_cfg::answer(callback, dl::DL_TYPE_MISMATCH, "Missing box data in safe zone or work area configuration data");
    return dl::DL_FAILED;
  }
  return dl::DL_OK;
}

void NodeCfgSysSafeZone::onCreate(const std::string&, const Variant* data, const ResponseCallback& callback) {
  if (data == nullptr || data->getType() != dl::VariantType::STRING) {
    sys_cfg::answer(callback, dl::DL_TYPE_MISMATCH, "Wrong type of data");
    return;
  }
  const std::string name = variantText(*data);
  if (!ProviderHelper::checkName(name)) {
    sys_cfg::answer(callback, dl::DL_INVALID_VALUE, "Value does not fit to naming conventions: %s", name.c_str());
    return;
  }
  cfg::ISysCfg* config = sys_cfg::systemCfg(*this, callback);
  // Returning without an answer relies on systemCfg having used the callback itself.
  if (config == nullptr) return;
  cfg::SafeZone zone = sys_cfg::defaultSafeZone();
  // The limits stay in SI and just the display unit changes, so a new zone reads back as 0 to 1000
  // mm. The default is MCS, so the three entries activated next are all that a reader sees.
  for (auto& entry : zone.box) entry.unit = UNIT_MM;
  for (int i = 0; i < 3; ++i) zone.box[i].active = true;
  if (!config->getSafeZones()->addSafeZone(name, zone)) {
    sys_cfg::answer(callback, dl::DL_INVALID_VALUE, "Invalid safe zone or work area data");
    return;
  }
  callback(dl::DL_OK, nullptr);
}

void NodeCfgSysSafeZone::onRemove(const std::string& address, const ResponseCallback& callback) {
  cfg::ISysCfg* config = sys_cfg::systemCfg(*this, callback);
  if (config == nullptr) return;
  const std::string name = sys_cfg::lastSegment(address);
  if (!config->getSafeZones()->removeSafeZone(name)) {
    sys_cfg::answer(callback, dl::DL_INVALID_ADDRESS, "Invalid safe zone or work area name - %s", name.c_str());
    return;
  }
  callback(dl::DL_OK, nullptr);
}

void NodeCfgSysSafeZone::onBrowse(const std::string&, const ResponseCallback& callback) {
  cfg::ISysCfg* config = sys_cfg::systemCfg(*this, callback);
  if (config == nullptr) return;
  Variant names;
  names.setValue(config->getSafeZones()->getSafeZoneNames());
  callback(dl::DL_OK, &names);
}

DlResult NodeCfgSysSafeZone::readCfg(const std::string& address, Variant& out, const Variant*, cfg::ISysCfg* config,
                                     const ResponseCallback& callback) {
  auto builder = cfgBuilder();
  flatbuffers::Offset<Table> offset;
  const DlResult result = buildFB(builder, sys_cfg::lastSegment(address), config->getSafeZones(), callback, offset);
  // Codes with the top bit set are negative as a signed number and count as failures. The offset
  // is then still unset and must not reach Finish.
  if (static_cast<int32_t>(result) < 0) return result;
  builder.Finish(offset);
  setFlatbuffersValue(out, builder);
  return dl::DL_OK;
}

DlResult NodeCfgSysSafeZone::writeCfg(const std::string& address, const Variant* data, cfg::ISysCfg* config,
                                      const ResponseCallback& callback) {
  std::string name = sys_cfg::lastSegment(address);
  if (name.empty()) {
    sys_cfg::answer(callback, dl::DL_INVALID_ADDRESS, "Invalid address for safe zone or work area '%s'",
                    address.c_str());
    return dl::DL_INVALID_ADDRESS;
  }
  const Table* table = verifiedCfgTable<Table>(data);
  if (table == nullptr) {
    sys_cfg::answer(callback, dl::DL_TYPE_MISMATCH, "Invalid safe zone or work area configuration data");
    return dl::DL_FAILED;
  }
  if (static_cast<int32_t>(checkFbFieldsWrite(table, callback)) < 0) return dl::DL_FAILED;
  // Starts from defaults and not from the stored zone, so a write replaces the whole record. For a
  // three-entry zone the remaining entries stay at 0 to 1 metre and inactive.
  cfg::SafeZone zone = sys_cfg::defaultSafeZone();
  const DlResult result = extractFB(table, zone, name, callback);
  if (static_cast<int32_t>(result) < 0) return result;
  if (!config->getSafeZones()->setSafeZone(name, zone)) {
    sys_cfg::answer(callback, dl::DL_INVALID_VALUE, "Invalid safe zone or work area data");
    return dl::DL_FAILED;
  }
  return dl::DL_OK;
}

void NodeCfgSysSafeZone::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  // m_metaDataInfo keeps its values between calls, so both branches set class and flags anew;
  // otherwise a zone would report what the collection left behind.
  if (address == node_tree::CFG_SAFE_AREAS) {
    m_metaDataInfo.nodeClass = 4;
    m_metaDataInfo.flags = 4;
    if (!createBasicTypeString(address, dl::VariantType::STRING, type, callback, true)) return;
    ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
    return;
  }
  cfg::ISysCfg* config = sys_cfg::systemCfg(*this, callback);
  if (config == nullptr) return;
  const std::string name = sys_cfg::lastSegment(address);
  // "*" stands for no particular zone and skips the lookup; other names must exist.
  if (name != "*") {
    const auto names = config->getSafeZones()->getSafeZoneNames();
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      sys_cfg::answer(callback, dl::DL_INVALID_ADDRESS, "Invalid safe zone or work area name - %s", name.c_str());
      return;
    }
  }
  m_metaDataInfo.nodeClass = 5;
  m_metaDataInfo.flags = 11;
  // Every zone answers the registered type of the zone table.
  if (!createTypeString(AREA_TYPE, type, callback, true)) return;
  ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
}

TypeInformation NodeCfgSysSafeZone::getTypeInformation() const { return {{AREA_TYPE, "sysCfgSafeArea.bfbs"}}; }

}  // namespace motion::core::provider_new
