/*
 * Serves the synchronised-motion settings of an axis as readable and writable nodes, either as
 * FlatBuffers tables or as single enum names. The table nodes nest: a parent holds its child nodes
 * as members and calls their build and apply methods, so a value is handled by the same code
 * whether it is addressed alone or inside a larger table. A read goes from the configuration
 * object through unit handling into a builder and then a Variant. A write is verified first and
 * then passed on to the setters of the configuration object. The nodes keep no axis values of
 * their own.
 */
#include "impl/provider/nodes/cfg/node_cfg_sync_motion.h"

#include <cstring>
#include <functional>
#include <tuple>

#include <flatbuffers/flatbuffers.h>

#include "axs_cfg_sync_motion_generated.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/unit_helper.h"
#include "motion/sync/frame.h"
#include "motion/sync/node_addresses.h"
#include "frame/helper_tables.h"

namespace motion::sync::provider {

using namespace comm::datalayer;
namespace dc = diag_codes;
namespace fb = motion::sync::fbtypes;
using motion::core::UnitValueType;

namespace {

// Detail code for refused error reaction tables, sent in place of DETAIL_DEFAULT by the two error
// reaction table nodes and the sync motion node.
constexpr std::uint32_t DETAIL_PARAMETER = 0x0C550501;

// Tells a field that is stored in the table from one that is absent, which the generated accessors
// hide by returning the schema default. A FlatBuffers builder normally leaves out a scalar equal
// to its default, so such a value counts as absent here too. A null table gives false.
template <typename T>
bool has(const T* table, flatbuffers::voffset_t field) {
  // Generated tables inherit privately from flatbuffers::Table, so CheckField can't be reached
  // without this cast.
  return table != nullptr && reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(field);
}

// The root of a written or requested table once the verifier accepted it.
template <typename T>
const T* verified(const Variant* value) {
  if (value == nullptr || value->getType() != VariantType::FLATBUFFERS || value->getData() == nullptr ||
      value->getSize() < 12) {
    // Wrong type, missing data, a short buffer and a failed verification all end in the same null.
    // A caller that wants a separate error code for a wrong type has to test the type before
    // calling.
    return nullptr;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(value->getData());
  // The verifier gives up beyond 64 levels of nesting or 1000000 tables, which bounds its work on
  // one buffer.
  flatbuffers::Verifier verifier(bytes, value->getSize(), 64, 1000000);
  // The null argument skips the file identifier check, so the buffer is judged by its structure
  // alone.
  if (!verifier.VerifyBuffer<T>(nullptr)) return nullptr;
  // The root points into the bytes of the Variant and nothing is copied here, so it can be used
  // only as long as those bytes exist.
  return flatbuffers::GetRoot<T>(bytes);
}

// Expects builder.Finish to have run, since FlatBuffers asserts when the buffer pointer of an
// unfinished builder is requested. GetSize counts the bytes in use, not the capacity.
void finishInto(Variant& answer, flatbuffers::FlatBufferBuilder& builder) {
  answer.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
}

// Failure means negative as a signed 32-bit number; zero and positive results count as success and
// become DL_OK. The earliest failure in list order wins: for DL_OK, DL_FAILED, DL_TYPE_MISMATCH
// the result is DL_FAILED. The calls have all run before their results get here, so this picks a
// result and stops nothing.
DlResult firstFailure(std::initializer_list<DlResult> results) {
  for (const DlResult r : results) {
    if (static_cast<int32_t>(r) < 0) return r;
  }
  return DL_OK;
}

// Asks for the table on each call instead of keeping a pointer. Both translate methods test the
// result for null before they use it.
const motion::core::UnitHelperT* units() { return unitHelperTable(); }

// Index of the text among the names, or -1; whole-text, case-sensitive.
int nameIndex(const char* const* names, int count, const char* text) {
  for (int i = 0; i < count; ++i) {
    // Generated name arrays end with a null entry, and strcmp must not be given null, so null
    // entries are passed over.
    if (names[i] != nullptr && std::strcmp(names[i], text) == 0) return i;
  }
  return -1;
}

}  // namespace

// Limits -----------------------------------------------------------------

NodeAxsCfgDynSynchronisationLim::NodeAxsCfgDynSynchronisationLim(IProviderMgr& mgr) : NodeCfgFb(mgr) {
  m_metaData.description = "Configuration interface for dynamic synchronisation limits";
  // The table nodes name a binary schema here. The nodes that exchange a plain string leave
  // bfbsPath unset.
  m_metaData.bfbsPath = "axsCfgDynSynchronisationLim.bfbs";
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ | OP_WRITE;
  // Set by the nodes derived from NodeCfgFb. Those derived from NodeCfgBase bring their own
  // onRead, onWrite and onMetadata and don't set it.
  m_address = cfg::DYN_SYNCHRONISATION_LIM;
}

// Creates the table but doesn't finish the buffer, so the result can be the root in readCfg or a
// nested table in NodeAxsCfgDynSynchronisation::buildFB. The request may be null; only its unit
// texts are used, its numbers are ignored. On failure out is left as the caller set it, which is a
// null offset in both callers.
DlResult NodeAxsCfgDynSynchronisationLim::buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                                                  const ISyncAxsCfg& cfg,
                                                  const fb::AxsCfgDynSynchronisationLim* request,
                                                  flatbuffers::Offset<fb::AxsCfgDynSynchronisationLim>& out,
                                                  const ResponseCallback& callback) {
  // Takes a pointer to one of the generated unit accessors. Null comes back both without a request
  // and for a unit the request leaves out.
  auto unit = [request](const flatbuffers::String* (fb::AxsCfgDynSynchronisationLim::*get)() const) {
    return request != nullptr ? (request->*get)() : nullptr;
  };
  // The order is fixed by the indices used below: 0 acc, 1 dec, 2 jrkAcc, 3 jrkDec, 4 velMin, 5
  // velMax. The negative velocity limit of the configuration is velMin in the table and the
  // positive one is velMax.
  std::vector<FBWriteData> entries = {
      {UnitValueType::ACCELERATION, cfg.getDynSyncLimAcc(), unit(&fb::AxsCfgDynSynchronisationLim::accUnit), 0, {}},
      {UnitValueType::ACCELERATION, cfg.getDynSyncLimDec(), unit(&fb::AxsCfgDynSynchronisationLim::decUnit), 0, {}},
      {UnitValueType::JERK, cfg.getDynSyncLimJerkAcc(), unit(&fb::AxsCfgDynSynchronisationLim::jrkAccUnit), 0, {}},
      {UnitValueType::JERK, cfg.getDynSyncLimJerkDec(), unit(&fb::AxsCfgDynSynchronisationLim::jrkDecUnit), 0, {}},
      {UnitValueType::VELOCITY, cfg.getDynSyncLimVelNeg(), unit(&fb::AxsCfgDynSynchronisationLim::velMinUnit), 0, {}},
      {UnitValueType::VELOCITY, cfg.getDynSyncLimVelPos(), unit(&fb::AxsCfgDynSynchronisationLim::velMaxUnit), 0, {}},
  };
  // Has to run before the table is created: the unit texts are strings in the same builder, and
  // FlatBuffers doesn't allow a string to be created while a table is open.
  if (!prepareFlatbufferWrite(address, entries, builder, callback)) return DL_FAILED;
  auto text = [&](std::size_t i) { return entries[i].unitText; };
  // Takes the six values first and then the six unit texts in the same order, so entries[4]
  // supplies velMin and text(4) its unit. An entry inserted in the middle shifts both halves.
  out = fb::CreateAxsCfgDynSynchronisationLim(builder, entries[0].value, entries[1].value, entries[2].value,
                                              entries[3].value, entries[4].value, entries[5].value, text(0), text(1),
                                              text(2), text(3), text(4), text(5));
  return DL_OK;
}

// The optional data is a table of the same type whose unit texts choose the units of the answer.
// The answer is set only after the whole table has been built, so a failed read leaves it
// untouched.
DlResult NodeAxsCfgDynSynchronisationLim::readCfg(const std::string& address, Variant& answer, const Variant* data,
                                                  ISyncAxsCfg* cfg, const ResponseCallback& callback) {
  // 1024 bytes is just the starting size; the builder grows when it needs more.
  flatbuffers::FlatBufferBuilder builder(1024);
  // Without this the builder drops scalars that equal their schema default, and a client could not
  // tell such a limit from a missing one.
  builder.ForceDefaults(true);
  const fb::AxsCfgDynSynchronisationLim* request = nullptr;
  // No data is a plain read with no unit wishes. Data that is present but doesn't verify is
  // refused, not ignored.
  if (hasValue(data)) {
    request = verified<fb::AxsCfgDynSynchronisationLim>(data);
    if (request == nullptr) {
      // The callback gets the precise code and text, while the return value only says that the
      // read failed.
      sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "%s",
                "Invalid axis limit configuration data");
      return DL_FAILED;
    }
  }
  flatbuffers::Offset<fb::AxsCfgDynSynchronisationLim> root;
  const DlResult r = buildFB(address, builder, *cfg, request, root, callback);
  if (static_cast<int32_t>(r) < 0) return r;
  builder.Finish(root);
  finishInto(answer, builder);
  return DL_OK;
}

// Pairs each table field with its unit text and its setter and leaves the work to
// readFromFlatbuffer. The accessors return the schema default for a missing limit, so from here on
// an absent limit looks like a written one.
DlResult NodeAxsCfgDynSynchronisationLim::extractFB(const std::string& address,
                                                    const fb::AxsCfgDynSynchronisationLim& t, ISyncAxsCfg& cfg,
                                                    const ResponseCallback& callback) {
  // The setters hold cfg by reference, so these entries must not outlive the call. The names match
  // the schema fields; velMin goes to the negative velocity limit and velMax to the positive one.
  std::vector<FBReadData> entries = {
      {"acc", UnitValueType::ACCELERATION, t.acc(), t.accUnit(), [&cfg](double v) { return cfg.setDynSyncLimAcc(v); }},
      {"dec", UnitValueType::ACCELERATION, t.dec(), t.decUnit(), [&cfg](double v) { return cfg.setDynSyncLimDec(v); }},
      {"jrkAcc", UnitValueType::JERK, t.jrkAcc(), t.jrkAccUnit(),
       [&cfg](double v) { return cfg.setDynSyncLimJerkAcc(v); }},
      {"jrkDec", UnitValueType::JERK, t.jrkDec(), t.jrkDecUnit(),
       [&cfg](double v) { return cfg.setDynSyncLimJerkDec(v); }},
      {"velMin", UnitValueType::VELOCITY, t.velMin(), t.velMinUnit(),
       [&cfg](double v) { return cfg.setDynSyncLimVelNeg(v); }},
      {"velMax", UnitValueType::VELOCITY, t.velMax(), t.velMaxUnit(),
       [&cfg](double v) { return cfg.setDynSyncLimVelPos(v); }},
  };
  // readFromFlatbuffer only says whether it worked, so the result is DL_FAILED whatever the cause.
  return readFromFlatbuffer(address, entries, callback) ? DlResult(DL_OK) : DlResult(DL_FAILED);
}

// A write can't do without data: verified also gives null for an absent Variant, so empty and
// malformed data are refused alike, before cfg is touched.
DlResult NodeAxsCfgDynSynchronisationLim::writeCfg(const std::string& address, const Variant* data, ISyncAxsCfg* cfg,
                                                   const ResponseCallback& callback) {
  const fb::AxsCfgDynSynchronisationLim* table = verified<fb::AxsCfgDynSynchronisationLim>(data);
  if (table == nullptr) {
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "%s", "Invalid axis limit data.");
    return DL_FAILED;
  }
  return extractFB(address, *table, *cfg, callback);
}

// Converts the six limits in place between the axis's configured units and SI, in the direction
// given by toSI, and hands back the units used. It is not all or nothing: if only jerkDec fails,
// the other five are already converted, jerkDec keeps its old number and the result is false.
// After false the limits may mix units and must not be used.
bool NodeAxsCfgDynSynchronisationLim::translateLimitValues(const motion::core::cfg::IAxsCfg* axsCfg,
                                                           chasing::AxisDynamicLimits& limits,
                                                           chasing::DynamicSyncUnits& unitsOut, bool toSI) {
  // Leaves before limits and unitsOut are touched, unlike a conversion that fails further down.
  if (axsCfg == nullptr || axsCfg->getUnitCfg() == nullptr) return false;
  const auto* unitCfg = axsCfg->getUnitCfg();
  // Axis type 1 converts as rotational, every other type as linear.
  const auto objType = axsCfg->getAxisType() == 1 ? motion::core::UNIT_OBJ_ROTATIONAL : motion::core::UNIT_OBJ_LINEAR;
  // The configuration has one unit per kind of value, so both directions of velocity, acceleration
  // and jerk share theirs.
  unitsOut.velNeg = unitsOut.velPos = unitCfg->getUnit(UnitValueType::VELOCITY);
  unitsOut.acc = unitsOut.dec = unitCfg->getUnit(UnitValueType::ACCELERATION);
  unitsOut.jerkAcc = unitsOut.jerkDec = unitCfg->getUnit(UnitValueType::JERK);
  // The pointers lead into the caller's limits, which lets the loop write results back. Unit and
  // value type must belong to the same limit, as the helper gets both.
  const std::tuple<double*, Unit, UnitValueType> order[] = {
      {&limits.acc, unitsOut.acc, UnitValueType::ACCELERATION},
      {&limits.dec, unitsOut.dec, UnitValueType::ACCELERATION},
      {&limits.jerkAcc, unitsOut.jerkAcc, UnitValueType::JERK},
      {&limits.jerkDec, unitsOut.jerkDec, UnitValueType::JERK},
      {&limits.velNeg, unitsOut.velNeg, UnitValueType::VELOCITY},
      {&limits.velPos, unitsOut.velPos, UnitValueType::VELOCITY}};
  // Without the unit helper no conversion can be made: each one fails.
  const motion::core::UnitHelperT* helper = units();
  bool ok = true;
  for (const auto& [value, unit, type] : order) {
    // The result goes to a temporary first, so a failed conversion can't damage the limit.
    double out = 0.0;
    const bool done = helper != nullptr && (toSI ? helper->convertToSI1(objType, type, *value, unit, out)
                                                 : helper->convertFromSI1(objType, type, *value, unit, out));
    if (done) *value = out;
    // done is worked out before this line, so an earlier failure doesn't keep later limits from
    // being converted.
    ok = ok && done;
  }
  return ok;
}

// Sync window ------------------------------------------------------------

NodeAxsCfgDynSynchronisationSyncWinModulo::NodeAxsCfgDynSynchronisationSyncWinModulo(IProviderMgr& mgr,
                                                                                     const std::string& description,
                                                                                     UnitValueType valueType)
    : NodeCfgFb(mgr), m_valueType(valueType) {
  // extractFB uses the stored value type for writes, while buildFB always reads as POSITION. The
  // caller therefore has to pass POSITION for both directions to treat the number alike.
  m_metaData.description = description;
  m_metaData.bfbsPath = "axsCfgDynSynchronisationSyncWinMod.bfbs";
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ | OP_WRITE;
  m_address = cfg::DYN_SYNCHRONISATION_SYNC_WIN_MODULO_EXT;
}

// Hands the converted number back in value as well as in the table, because the dynamic
// synchronisation table also stores it as a bare field. On failure value and out keep what the
// caller put there.
DlResult NodeAxsCfgDynSynchronisationSyncWinModulo::buildFB(
    const std::string& address, flatbuffers::FlatBufferBuilder& builder, const ISyncAxsCfg& cfg,
    const fb::AxsCfgDynSynchronisationSyncWinMod* request, double& value,
    flatbuffers::Offset<fb::AxsCfgDynSynchronisationSyncWinMod>& out, const ResponseCallback& callback) {
  std::vector<FBWriteData> entries = {{UnitValueType::POSITION, cfg.getDynSynchronisationSyncWinModulo(),
                                       request != nullptr ? request->unit() : nullptr, 0, {}}};
  if (!prepareFlatbufferWrite(address, entries, builder, callback)) return DL_FAILED;
  value = entries[0].value;
  out = fb::CreateAxsCfgDynSynchronisationSyncWinMod(builder, entries[0].value,
                                                     entries[0].unitText);
  return DL_OK;
}

DlResult NodeAxsCfgDynSynchronisationSyncWinModulo::readCfg(const std::string& address, Variant& answer,
                                                            const Variant* data, ISyncAxsCfg* cfg,
                                                            const ResponseCallback& callback) {
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  const fb::AxsCfgDynSynchronisationSyncWinMod* request = nullptr;
  if (hasValue(data)) {
    request = verified<fb::AxsCfgDynSynchronisationSyncWinMod>(data);
    if (request == nullptr) {
      sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "%s",
                "Invalid axis properties configuration request data.");
      return DL_FAILED;
    }
  }
  // Only the parent table needs the bare number; here buildFB fills it and it is dropped.
  double value = 0.0;
  flatbuffers::Offset<fb::AxsCfgDynSynchronisationSyncWinMod> root;
  const DlResult r = buildFB(address, builder, *cfg, request, value, root, callback);
  if (static_cast<int32_t>(r) < 0) return r;
  builder.Finish(root);
  finishInto(answer, builder);
  return DL_OK;
}

// Takes number and unit apart instead of a table, because the parent may hold only a bare number
// and then passes a null unit.
DlResult NodeAxsCfgDynSynchronisationSyncWinModulo::extractFB(const std::string& address, double value,
                                                              const flatbuffers::String* unit, ISyncAxsCfg& cfg,
                                                              const ResponseCallback& callback) {
  std::vector<FBReadData> entries = {{"syncPosWinModulo", m_valueType, value, unit,
                                      [&cfg](double v) { return cfg.setDynSynchronisationSyncWinModulo(v); }}};
  return readFromFlatbuffer(address, entries, callback) ? DlResult(DL_OK) : DlResult(DL_FAILED);
}

DlResult NodeAxsCfgDynSynchronisationSyncWinModulo::writeCfg(const std::string& address, const Variant* data,
                                                             ISyncAxsCfg* cfg, const ResponseCallback& callback) {
  const fb::AxsCfgDynSynchronisationSyncWinMod* table = verified<fb::AxsCfgDynSynchronisationSyncWinMod>(data);
  if (table == nullptr) {
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "%s",
              "Invalid axis position mode configuration data.");
    return DL_FAILED;
  }
  // Tests the number as sent, before any unit is applied: -0.5 is refused and 0.0 goes on. This
  // path returns DL_INVALID_VALUE itself, whereas a failed verification returns DL_FAILED.
  if (table->value() < 0.0) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "%s", "Negative values are not allowed");
    return DL_INVALID_VALUE;
  }
  return extractFB(address, table->value(), table->unit(), *cfg, callback);
}

// The single-value counterpart of translateLimitValues, always using the position unit. If the
// conversion fails, unit has already been set but value keeps its old number. With no unit
// configuration neither is touched.
bool NodeAxsCfgDynSynchronisationSyncWinModulo::translateSyncWinModuloValue(const motion::core::cfg::IAxsCfg& axsCfg,
                                                                            Unit& unit, double& value, bool toSI) {
  if (axsCfg.getUnitCfg() == nullptr) return false;
  const auto objType = axsCfg.getAxisType() == 1 ? motion::core::UNIT_OBJ_ROTATIONAL : motion::core::UNIT_OBJ_LINEAR;
  unit = axsCfg.getUnitCfg()->getUnit(UnitValueType::POSITION);
  const motion::core::UnitHelperT* helper = units();
  constexpr UnitValueType POS = UnitValueType::POSITION;
  double out = 0.0;
  // A null helper ends the expression at once, so done is false and no conversion is tried.
  const bool done = helper != nullptr && (toSI ? helper->convertToSI1(objType, POS, value, unit, out)
                                               : helper->convertFromSI1(objType, POS, value, unit, out));
  if (done) value = out;
  return done;
}

// Method -----------------------------------------------------------------

NodeAxsCfgDynSynchronisationMethod::NodeAxsCfgDynSynchronisationMethod(IProviderMgr& mgr) : NodeCfgBase(mgr) {
  // This node exchanges the method's name as a string, whereas the parent table carries the enum
  // number.
  m_metaData.description = "Selected dynamic synchronisation method for sync. commands";
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ | OP_WRITE;
}

// Cannot fail. It returns a DlResult so that the parent can list it in firstFailure beside the
// other parts.
DlResult NodeAxsCfgDynSynchronisationMethod::readData(const ISyncAxsCfg& cfg, DynSynchronisationMethod& method) {
  method = cfg.getDynSynchronisationMethod();
  return DL_OK;
}

// The generated enum and the configuration's enum are separate types, and the number is carried
// over unchanged. Both must therefore keep the same numbering.
DlResult NodeAxsCfgDynSynchronisationMethod::writeData(ISyncAxsCfg& cfg, fb::DynSynchronisationMethod method) {
  cfg.setDynSynchronisationMethod(static_cast<DynSynchronisationMethod>(static_cast<std::int32_t>(method)));
  return DL_OK;
}

void NodeAxsCfgDynSynchronisationMethod::onRead(const std::string& address, const Variant*,
                                                const ResponseCallback& callback) {
  ISyncAxsCfg* cfg = nullptr;
  if (getSyncAxsConfigByAddress(address, cfg, callback) != DL_OK) return;
  // The unsigned byte lets one comparison cover both ends of the range: a stored -1 becomes 255
  // and fails the test for at most 1, just as 2 does.
  const auto value = static_cast<std::uint8_t>(cfg->getDynSynchronisationMethod());
  Variant v;
  // Only indices 0 and 1 are looked up. Other values give an empty text, so the read still
  // succeeds and the name array is not overrun.
  v.setValue(std::string(value <= 1 ? fb::EnumNamesDynSynchronisationMethod()[value] : ""));
  callback(DL_OK, &v);
}

// Takes the name of a method, not its number. The data is checked for presence and type before the
// configuration is looked up, and a refused name leaves the configuration as it was.
void NodeAxsCfgDynSynchronisationMethod::onWrite(const std::string& address, const Variant* data,
                                                 const ResponseCallback& callback) {
  if (!hasValue(data)) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Invalid parameter, empty data in %s",
              address.c_str());
    return;
  }
  if (data->getType() != VariantType::STRING) {
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "Invalid parameter, incorrect type in %s", address.c_str());
    return;
  }
  ISyncAxsCfg* cfg = nullptr;
  if (getSyncAxsConfigByAddress(address, cfg, callback) != DL_OK) return;
  // A null string becomes an empty text, since nameIndex hands it to strcmp, which must not be
  // given null.
  const char* text = data->getString() != nullptr ? data->getString() : "";
  // The index found is used directly as the enum value, so the names must start at 0 and have no
  // gaps. A new method needs the count 2 here and the limit 1 in onRead raised together.
  const int index = nameIndex(fb::EnumNamesDynSynchronisationMethod(), 2, text);
  if (index < 0) {
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Unknown enum value: %s", text);
    return;
  }
  cfg->setDynSynchronisationMethod(static_cast<DynSynchronisationMethod>(index));
  callback(DL_OK, nullptr);
}

// A plain string has no schema of its own, so the type comes from createBasicTypeString. If that
// fails, no metadata is sent from here.
void NodeAxsCfgDynSynchronisationMethod::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createBasicTypeString(address, VariantType::STRING, type, callback)) return;
  sendMetaData(type, m_metaData, callback, std::string(), true);
}

// Dynamic synchronisation ------------------------------------------------

NodeAxsCfgDynSynchronisation::NodeAxsCfgDynSynchronisation(IProviderMgr& mgr)
    : NodeCfgFb(mgr),
      m_lim(mgr),
      m_syncWinModulo(mgr, "Dynamic synchronisation window modulo value", UnitValueType::POSITION),
      m_method(mgr) {
  // The children are held by value and so live as long as this node. It calls them directly to
  // build and apply their parts of the table.
  m_metaData.description = "Configuration interface for dynamic synchronisation configurables";
  m_metaData.bfbsPath = "axsCfgDynSynchronisation.bfbs";
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ | OP_WRITE;
  m_address = cfg::DYN_SYNCHRONISATION;
}

// Builds all parts even if one fails, then returns the first failure. In that case readCfg drops
// the builder, so an incomplete table doesn't reach the answer.
DlResult NodeAxsCfgDynSynchronisation::buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                                               const ISyncAxsCfg& cfg, const fb::AxsCfgDynSynchronisation* request,
                                               flatbuffers::Offset<fb::AxsCfgDynSynchronisation>& out,
                                               const ResponseCallback& callback) {
  flatbuffers::Offset<fb::AxsCfgDynSynchronisationLim> lim;
  // Passes on the nested part of the request, or null if there is none, so units can be chosen for
  // the limits alone.
  const DlResult r1 = m_lim.buildFB(address, builder, cfg, request != nullptr ? request->lim() : nullptr, lim, callback);
  double window = 0.0;
  flatbuffers::Offset<fb::AxsCfgDynSynchronisationSyncWinMod> win;
  const DlResult r2 = m_syncWinModulo.buildFB(
      address, builder, cfg, request != nullptr ? request->syncWindowModuloExtended() : nullptr, window, win, callback);
  // TWO_STEP is only a starting value; readData overwrites it.
  DynSynchronisationMethod method = TWO_STEP;
  const DlResult r3 = m_method.readData(cfg, method);
  // Opened only after both nested tables exist, because FlatBuffers can't build one table while
  // another is open in the same builder.
  fb::AxsCfgDynSynchronisationBuilder b(builder);
  // The window appears twice: as a bare number here and with its unit in the extended table. Both
  // come from the same conversion, so the unit named there holds for the bare number as well.
  b.add_syncWindowModulo(window);
  // A child that failed leaves a null offset, and its field is then left out of the table.
  if (!win.IsNull()) b.add_syncWindowModuloExtended(win);
  if (!lim.IsNull()) b.add_lim(lim);
  b.add_method(static_cast<fb::DynSynchronisationMethod>(static_cast<std::int8_t>(method)));
  out = b.Finish();
  return firstFailure({r1, r2, r3});
}

// Works like the read of the limits node, except that the unit texts sit one level deeper, in the
// request's nested limit and window tables.
DlResult NodeAxsCfgDynSynchronisation::readCfg(const std::string& address, Variant& answer, const Variant* data,
                                               ISyncAxsCfg* cfg, const ResponseCallback& callback) {
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  const fb::AxsCfgDynSynchronisation* request = nullptr;
  if (hasValue(data)) {
    request = verified<fb::AxsCfgDynSynchronisation>(data);
    if (request == nullptr) {
      sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "%s",
                "Invalid axis limit configuration data");
      return DL_FAILED;
    }
  }
  flatbuffers::Offset<fb::AxsCfgDynSynchronisation> root;
  const DlResult r = buildFB(address, builder, *cfg, request, root, callback);
  if (static_cast<int32_t>(r) < 0) return r;
  builder.Finish(root);
  finishInto(answer, builder);
  return DL_OK;
}

// Applies whatever parts the table holds, in the order limits, window, method. A failing part
// doesn't stop the next one or undo an earlier one, so an error result can come with some values
// already changed. methodAlways decides what happens when the table has no method.
DlResult NodeAxsCfgDynSynchronisation::applyParts(const std::string& address, ISyncAxsCfg& cfg,
                                                  const fb::AxsCfgDynSynchronisation& t, bool methodAlways,
                                                  const ResponseCallback& callback) {
  DlResult r1 = DL_OK;
  if (t.lim() != nullptr) r1 = m_lim.extractFB(address, *t.lim(), cfg, callback);
  DlResult r2 = DL_OK;
  // The extended table wins over the bare number. If the bare field holds 5.0 and the extended one
  // 10.0 with a unit, only the 10.0 is applied.
  if (const auto* ext = t.syncWindowModuloExtended()) {
    r2 = m_syncWinModulo.extractFB(address, ext->value(), ext->unit(), cfg, callback);
  } else if (has(&t, fb::AxsCfgDynSynchronisation::VT_SYNCWINDOWMODULO)) {
    // Reached only if the bare field is really stored. Without that test, a table that leaves the
    // window out would set it to the schema default. The bare field has no unit text, hence the
    // null.
    r2 = m_syncWinModulo.extractFB(address, t.syncWindowModulo(), nullptr, cfg, callback);
  }
  DlResult r3 = DL_OK;
  // With methodAlways false, a table without a method leaves the current one alone. With true,
  // t.method() returns the schema default for a missing field and that is written.
  if (methodAlways || has(&t, fb::AxsCfgDynSynchronisation::VT_METHOD)) {
    r3 = m_method.writeData(cfg, t.method());
  }
  return firstFailure({r1, r2, r3});
}

// Used for a table nested in the sync motion table. Unlike a direct write, it also sets the method
// when the field is absent.
DlResult NodeAxsCfgDynSynchronisation::extractFB(const std::string& address, ISyncAxsCfg& cfg,
                                                 const fb::AxsCfgDynSynchronisation& table,
                                                 const ResponseCallback& callback) {
  return applyParts(address, cfg, table, true, callback);
}

// Used when this node is written directly. The method changes only if the table stores it, so a
// client can send just the limits or just the window.
DlResult NodeAxsCfgDynSynchronisation::writeCfg(const std::string& address, const Variant* data, ISyncAxsCfg* cfg,
                                                const ResponseCallback& callback) {
  const fb::AxsCfgDynSynchronisation* table = verified<fb::AxsCfgDynSynchronisation>(data);
  if (table == nullptr) {
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "%s", "Invalid axis configuration data");
    return DL_FAILED;
  }
  return applyParts(address, *cfg, *table, false, callback);
}

// Error reaction ---------------------------------------------------------

NodeAxsCfgErrorReactionSlaveLimitsExceeded::NodeAxsCfgErrorReactionSlaveLimitsExceeded(IProviderMgr& mgr)
    : NodeCfgBase(mgr) {
  m_metaData.description = "Configurations for exceeding the slave axis limits";
  m_metaData.bfbsPath = "axsCfgErrReactionSlaveLimExceeded.bfbs";
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ | OP_WRITE;
}

// Needs no address, request or callback, as neither field has a unit and nothing here can fail.
// The result is DL_OK in every case, and cfg must not be null.
DlResult NodeAxsCfgErrorReactionSlaveLimitsExceeded::buildFB(
    flatbuffers::FlatBufferBuilder& builder, const ISyncAxsCfg* cfg,
    flatbuffers::Offset<fb::AxsCfgErrReactionSlaveLimExceeded>& out) {
  // The schema's own defaults differ from the configuration's: both fields
  // are always written.
  const auto reaction = static_cast<std::int8_t>(cfg->getSlaveCantFollowErrorReaction());
  const auto message = static_cast<std::int8_t>(cfg->getSlaveCantFollowMessageType());
  // Opens the table by hand so that each field can be given its own default below. Nothing else
  // may be created in this builder until EndTable.
  const flatbuffers::uoffset_t start = builder.StartTable();
  // The builder may skip a value that equals the default passed with it, so a default that always
  // differs is passed: message 2 goes in with default 3 and is stored. The cast back to eight bits
  // keeps them different even if the sum wraps.
  builder.AddElement<std::int8_t>(fb::AxsCfgErrReactionSlaveLimExceeded::VT_MESSAGETYPE, message,
                                  static_cast<std::int8_t>(message + 1));
  builder.AddElement<std::int8_t>(fb::AxsCfgErrReactionSlaveLimExceeded::VT_REACTION, reaction,
                                  static_cast<std::int8_t>(reaction + 1));
  out = flatbuffers::Offset<fb::AxsCfgErrReactionSlaveLimExceeded>(builder.EndTable(start));
  return DL_OK;
}

// Serves a read of this node alone, with its own builder and the table as root. As a nested table
// it is built by buildFB in the parent's builder.
DlResult NodeAxsCfgErrorReactionSlaveLimitsExceeded::buildVariant(Variant& answer, const ISyncAxsCfg* cfg) {
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  flatbuffers::Offset<fb::AxsCfgErrReactionSlaveLimExceeded> root;
  // The result isn't tested because this buildFB can only return DL_OK.
  buildFB(builder, cfg, root);
  builder.Finish(root);
  finishInto(answer, builder);
  return DL_OK;
}

// Sets root in both cases: null on failure, otherwise a pointer into the bytes of value, which
// must outlive its use.
bool NodeAxsCfgErrorReactionSlaveLimitsExceeded::unpackVariant(const Variant& value,
                                                               const fb::AxsCfgErrReactionSlaveLimExceeded*& root) {
  root = verified<fb::AxsCfgErrReactionSlaveLimExceeded>(&value);
  return root != nullptr;
}

// Always calls both setters, so a table can't change one setting and leave the other as it was. A
// null table counts as one with both fields absent.
void NodeAxsCfgErrorReactionSlaveLimitsExceeded::writeData(ISyncAxsCfg* cfg,
                                                           const fb::AxsCfgErrReactionSlaveLimExceeded* t) {
  // An absent field sets the configuration's default, whatever the schema says.
  const std::int32_t reaction = has(t, fb::AxsCfgErrReactionSlaveLimExceeded::VT_REACTION) ? t->reaction() : 1;
  // A table that stores only reaction 0 sets the reaction to 0 and the message type to 2, even if
  // another message type was configured before.
  const std::int32_t message = has(t, fb::AxsCfgErrReactionSlaveLimExceeded::VT_MESSAGETYPE) ? t->messageType() : 2;
  cfg->setSlaveCantFollowErrorReaction(static_cast<SlaveCantFollowErrorReaction>(reaction));
  cfg->setSlaveCantFollowMessageType(static_cast<SlaveCantFollowMessageType>(message));
}

// Ignores the data passed with the read, as there are no units to choose.
void NodeAxsCfgErrorReactionSlaveLimitsExceeded::onRead(const std::string& address, const Variant*,
                                                        const ResponseCallback& callback) {
  ISyncAxsCfg* cfg = nullptr;
  if (getSyncAxsConfigByAddress(address, cfg, callback) != DL_OK) return;
  Variant answer;
  buildVariant(answer, cfg);
  callback(DL_OK, &answer);
}

// Tests presence and type before unpackVariant, which would turn both faults into the same null
// root. So a wrong type gets DL_TYPE_MISMATCH, while empty data and a buffer that doesn't verify
// get DL_INVALID_VALUE.
void NodeAxsCfgErrorReactionSlaveLimitsExceeded::onWrite(const std::string& address, const Variant* data,
                                                         const ResponseCallback& callback) {
  if (!hasValue(data)) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Invalid parameter, empty data in %s",
              address.c_str());
    return;
  }
  if (data->getType() != VariantType::FLATBUFFERS) {
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "Invalid parameter, incorrect type in %s", address.c_str());
    return;
  }
  ISyncAxsCfg* cfg = nullptr;
  if (getSyncAxsConfigByAddress(address, cfg, callback) != DL_OK) return;
  const fb::AxsCfgErrReactionSlaveLimExceeded* root = nullptr;
  if (!unpackVariant(*data, root)) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, DETAIL_PARAMETER, "Unexpected variant in %s",
              address.c_str());
    return;
  }
  writeData(cfg, root);
  callback(DL_OK, nullptr);
}

namespace {
// Shared by the two error reaction table nodes. The object behind the address must exist before
// metadata is sent; otherwise the result of getObject goes to the callback as the error code.
void tableMetadata(NodeBase& node, const std::string& address, const std::string& type, const MetaDataInfo& info,
                   const ResponseCallback& callback) {
  // Only needed as an output of getObject; the check uses its result, and the name goes into the
  // error text.
  motion::core::IObj* object = nullptr;
  std::string name;
  const DlResult r = node.getObject(address, object, &name);
  if (r != DL_OK) {
    sendError(callback, r, dc::MAIN_NODE, dc::DETAIL_DEFAULT, "object %s does not exist", name.c_str());
    return;
  }
  sendMetaData(type, info, callback, std::string(), true);
}
}  // namespace

void NodeAxsCfgErrorReactionSlaveLimitsExceeded::onMetadata(const std::string& address,
                                                            const ResponseCallback& callback) {
  tableMetadata(*this, address, typeAddressOf(cfg::SLAVE_LIMITS_EXCEEDED), m_metaData, callback);
}

// A thin wrapper whose table has one nested table, so building and applying are handed on to
// m_slaveLimitsExceeded.
NodeAxsCfgErrorReaction::NodeAxsCfgErrorReaction(IProviderMgr& mgr) : NodeCfgBase(mgr), m_slaveLimitsExceeded(mgr) {
  m_metaData.description = "Configuration of error reaction for synchronized motion";
  m_metaData.bfbsPath = "axsCfgErrReaction.bfbs";
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ | OP_WRITE;
}

// The nested table is completed first and the wrapper then refers to it by offset, which is the
// order FlatBuffers demands.
DlResult NodeAxsCfgErrorReaction::buildFB(flatbuffers::FlatBufferBuilder& builder, const ISyncAxsCfg* cfg,
                                          flatbuffers::Offset<fb::AxsCfgErrReaction>& out) {
  flatbuffers::Offset<fb::AxsCfgErrReactionSlaveLimExceeded> nested;
  const DlResult r = m_slaveLimitsExceeded.buildFB(builder, cfg, nested);
  out = fb::CreateAxsCfgErrReaction(builder, nested);
  return r;
}

DlResult NodeAxsCfgErrorReaction::buildVariant(Variant& answer, const ISyncAxsCfg* cfg) {
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  flatbuffers::Offset<fb::AxsCfgErrReaction> root;
  buildFB(builder, cfg, root);
  builder.Finish(root);
  finishInto(answer, builder);
  return DL_OK;
}

bool NodeAxsCfgErrorReaction::unpackVariant(const Variant& value, const fb::AxsCfgErrReaction*& root) {
  root = verified<fb::AxsCfgErrReaction>(&value);
  return root != nullptr;
}

// A missing nested table is passed over in silence and the configuration stays as it is. There is
// no result to show this, so callers that want to refuse such a table must test for it first. The
// table itself must not be null.
void NodeAxsCfgErrorReaction::writeData(ISyncAxsCfg* cfg, const fb::AxsCfgErrReaction* table) {
  if (table->slaveLimitsExceeded() == nullptr) return;
  m_slaveLimitsExceeded.writeData(cfg, table->slaveLimitsExceeded());
}

void NodeAxsCfgErrorReaction::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  ISyncAxsCfg* cfg = nullptr;
  if (getSyncAxsConfigByAddress(address, cfg, callback) != DL_OK) return;
  Variant answer;
  buildVariant(answer, cfg);
  callback(DL_OK, &answer);
}

// Runs the same order of checks as the nested node, plus one more for the nested table. The
// configuration is changed only after the last of them.
void NodeAxsCfgErrorReaction::onWrite(const std::string& address, const Variant* data,
                                      const ResponseCallback& callback) {
  if (!hasValue(data)) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, DETAIL_PARAMETER, "Invalid data in %s", address.c_str());
    return;
  }
  if (data->getType() != VariantType::FLATBUFFERS) {
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, DETAIL_PARAMETER, "Invalid type in %s", address.c_str());
    return;
  }
  ISyncAxsCfg* cfg = nullptr;
  if (getSyncAxsConfigByAddress(address, cfg, callback) != DL_OK) return;
  const fb::AxsCfgErrReaction* root = nullptr;
  if (!unpackVariant(*data, root)) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Unexpected variant in %s",
              address.c_str());
    return;
  }
  // Without the nested table there is nothing to apply: refused, unchanged.
  if (root->slaveLimitsExceeded() == nullptr) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, DETAIL_PARAMETER, "Invalid data in %s", address.c_str());
    return;
  }
  writeData(cfg, root);
  callback(DL_OK, nullptr);
}

void NodeAxsCfgErrorReaction::onMetadata(const std::string& address, const ResponseCallback& callback) {
  tableMetadata(*this, address, typeAddressOf(cfg::ERROR_REACTION), m_metaData, callback);
}

namespace {

// The name nodes of the reaction and of the message type.
struct NameNode {
  // Indexed by enum value. readName and writeName use the entries 0 to 2, so the array needs at
  // least three.
  const char* const* names;
  // Returns a plain number so that one signature serves both enum types.
  std::function<std::uint32_t(const ISyncAxsCfg&)> get;
  // Receives the index found among the names, which is also the enum value.
  std::function<void(ISyncAxsCfg&, int)> set;
};

// Answers with the name of the current value. A value outside the names still gives a successful
// read, with an empty text.
void readName(NodeBase& node, const NameNode& n, const std::string& address, const ResponseCallback& callback) {
  ISyncAxsCfg* cfg = nullptr;
  if (node.getSyncAxsConfigByAddress(address, cfg, callback) != DL_OK) return;
  // Keeps the low byte only, so a stored -1 becomes 255 and falls outside the names instead of
  // becoming a negative index.
  const auto value = static_cast<std::uint8_t>(n.get(*cfg) & 0xFFu);
  Variant v;
  v.setValue(std::string(value <= 2 ? n.names[value] : ""));
  callback(DL_OK, &v);
}

// Expects data that is not null and holds a string. Both onWrite methods that call this check that
// first, because data is used here without a test.
void writeName(NodeBase& node, const NameNode& n, const std::string& address, const Variant* data,
               const ResponseCallback& callback) {
  ISyncAxsCfg* cfg = nullptr;
  if (node.getSyncAxsConfigByAddress(address, cfg, callback) != DL_OK) return;
  const char* text = data->getString() != nullptr ? data->getString() : "";
  // The count 3 belongs with the limit 2 in readName; a further enum value needs both raised.
  const int index = nameIndex(n.names, 3, text);
  if (index < 0) {
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Unknown enum value: %s", text);
    return;
  }
  n.set(*cfg, index);
  callback(DL_OK, nullptr);
}

// The generated function returns a static array, so the names stay valid while the program runs.
// The lambdas capture nothing and get the configuration on each call, so one constant serves all
// axes.
const NameNode REACTION{fb::EnumNamesSlaveCantFollowErrorReaction(),
                        [](const ISyncAxsCfg& c) { return static_cast<std::uint32_t>(c.getSlaveCantFollowErrorReaction()); },
                        [](ISyncAxsCfg& c, int v) {
                          c.setSlaveCantFollowErrorReaction(static_cast<SlaveCantFollowErrorReaction>(v));
                        }};
// The same arrangement for the message type, used by the node whose class name ends in Diagnosis.
const NameNode MESSAGE{fb::EnumNamesSlaveCantFollowMessageType(),
                       [](const ISyncAxsCfg& c) { return static_cast<std::uint32_t>(c.getSlaveCantFollowMessageType()); },
                       [](ISyncAxsCfg& c, int v) {
                         c.setSlaveCantFollowMessageType(static_cast<SlaveCantFollowMessageType>(v));
                       }};

// Shared by the two name nodes of the error reaction; it takes the same steps as the metadata of
// the method node.
void nameMetadata(NodeBase& node, const std::string& address, const MetaDataInfo& info,
                  const ResponseCallback& callback) {
  std::string type;
  if (!node.createBasicTypeString(address, VariantType::STRING, type, callback)) return;
  sendMetaData(type, info, callback, std::string(), true);
}

}  // namespace

// Exposes as a string the same setting that the reaction field of the slave limits table carries,
// so a write to either is seen by a read of the other.
NodeAxsCfgErrorReactionSlaveLimitsExceededType::NodeAxsCfgErrorReactionSlaveLimitsExceededType(IProviderMgr& mgr)
    : NodeCfgBase(mgr) {
  m_metaData.description = "Error reaction type in case of exceeding slave limits";
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ | OP_WRITE;
}

void NodeAxsCfgErrorReactionSlaveLimitsExceededType::onRead(const std::string& address, const Variant*,
                                                            const ResponseCallback& callback) {
  readName(*this, REACTION, address, callback);
}

// Does the checks writeName relies on. Empty data is answered with DL_INVALID_HANDLE here, while
// the node for the message type uses DL_INVALID_VALUE, so the two methods can't be merged without
// changing what clients receive.
void NodeAxsCfgErrorReactionSlaveLimitsExceededType::onWrite(const std::string& address, const Variant* data,
                                                             const ResponseCallback& callback) {
  if (!hasValue(data)) {
    sendError(callback, DL_INVALID_HANDLE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Can not write address: %s",
              address.c_str());
    return;
  }
  if (data->getType() != VariantType::STRING) {
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "%s", "Wrong type of data");
    return;
  }
  writeName(*this, REACTION, address, data, callback);
}

void NodeAxsCfgErrorReactionSlaveLimitsExceededType::onMetadata(const std::string& address,
                                                                const ResponseCallback& callback) {
  nameMetadata(*this, address, m_metaData, callback);
}

// Exposes the message type of the slave limits table as a string. Unlike the table write, setting
// it here leaves the reaction untouched.
NodeAxsCfgErrorReactionSlaveLimitsExceededDiagnosis::NodeAxsCfgErrorReactionSlaveLimitsExceededDiagnosis(
    IProviderMgr& mgr)
    : NodeCfgBase(mgr) {
  m_metaData.description = "Diagnosis type in case of exceeding slave limits";
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ | OP_WRITE;
}

void NodeAxsCfgErrorReactionSlaveLimitsExceededDiagnosis::onRead(const std::string& address, const Variant*,
                                                                 const ResponseCallback& callback) {
  readName(*this, MESSAGE, address, callback);
}

// Both checks must pass before writeName, which uses data without testing it.
void NodeAxsCfgErrorReactionSlaveLimitsExceededDiagnosis::onWrite(const std::string& address, const Variant* data,
                                                                  const ResponseCallback& callback) {
  if (!hasValue(data)) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Invalid parameter, empty data in %s",
              address.c_str());
    return;
  }
  if (data->getType() != VariantType::STRING) {
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "Invalid parameter, incorrect type in %s", address.c_str());
    return;
  }
  writeName(*this, MESSAGE, address, data, callback);
}

void NodeAxsCfgErrorReactionSlaveLimitsExceededDiagnosis::onMetadata(const std::string& address,
                                                                     const ResponseCallback& callback) {
  nameMetadata(*this, address, m_metaData, callback);
}

// Sync motion ------------------------------------------------------------

NodeAxsCfgSyncMotion::NodeAxsCfgSyncMotion(IProviderMgr& mgr)
    : NodeCfgFb(mgr), m_dynSynchronisation(mgr), m_errorReaction(mgr) {
  // This is the outermost table; it reaches the limits, window and method through
  // m_dynSynchronisation and the slave limits through m_errorReaction.
  m_metaData.description = "Configuration of the synchronized motion behavior";
  m_metaData.bfbsPath = "axsCfgSyncMotion.bfbs";
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ | OP_WRITE;
  m_address = cfg::SYNC_MOTION;
}

// Both children build into the same builder before the outer table is created. The error reaction
// takes no request because it has no units, and its result is always DL_OK, so a failure can only
// come from the dynamic synchronisation.
DlResult NodeAxsCfgSyncMotion::buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                                       const ISyncAxsCfg& cfg, const fb::AxsCfgSyncMotion* request,
                                       flatbuffers::Offset<fb::AxsCfgSyncMotion>& out,
                                       const ResponseCallback& callback) {
  flatbuffers::Offset<fb::AxsCfgDynSynchronisation> dyn;
  const DlResult r1 = m_dynSynchronisation.buildFB(
      address, builder, cfg, request != nullptr ? request->dynSynchronisation() : nullptr, dyn, callback);
  flatbuffers::Offset<fb::AxsCfgErrReaction> reaction;
  const DlResult r2 = m_errorReaction.buildFB(builder, &cfg, reaction);
  // The error reaction comes first in the argument list, although it is built second.
  out = fb::CreateAxsCfgSyncMotion(builder, reaction, dyn);
  return firstFailure({r1, r2});
}

DlResult NodeAxsCfgSyncMotion::readCfg(const std::string& address, Variant& answer, const Variant* data,
                                       ISyncAxsCfg* cfg, const ResponseCallback& callback) {
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  // Unit texts are taken from the matching place in the nested request: the unit for acc, for
  // example, comes from accUnit in lim in dynSynchronisation.
  const fb::AxsCfgSyncMotion* request = nullptr;
  if (hasValue(data)) {
    request = verified<fb::AxsCfgSyncMotion>(data);
    if (request == nullptr) {
      sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "%s",
                "Invalid axis limit configuration data");
      return DL_FAILED;
    }
  }
  flatbuffers::Offset<fb::AxsCfgSyncMotion> root;
  const DlResult r = buildFB(address, builder, *cfg, request, root, callback);
  if (static_cast<int32_t>(r) < 0) return r;
  builder.Finish(root);
  finishInto(answer, builder);
  return DL_OK;
}

// Both nested tables are optional, and an absent one leaves its settings unchanged. A valid table
// with neither is accepted with DL_OK and changes nothing.
DlResult NodeAxsCfgSyncMotion::writeCfg(const std::string& address, const Variant* data, ISyncAxsCfg* cfg,
                                        const ResponseCallback& callback) {
  const fb::AxsCfgSyncMotion* table = verified<fb::AxsCfgSyncMotion>(data);
  if (table == nullptr) {
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "%s",
              "Invalid axis sync. motion configuration data.");
    return DL_FAILED;
  }
  // An error reaction without its nested table is refused before anything
  // of the table is applied.
  if (table->errorReaction() != nullptr && table->errorReaction()->slaveLimitsExceeded() == nullptr) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, DETAIL_PARAMETER, "Invalid data in %s", address.c_str());
    return DL_FAILED;
  }
  // Applied first. writeData returns nothing, which is why the missing nested table had to be
  // ruled out above.
  if (table->errorReaction() != nullptr) m_errorReaction.writeData(cfg, table->errorReaction());
  if (table->dynSynchronisation() != nullptr) {
    // Calls extractFB and not writeCfg, since verifying the root has already covered its nested
    // tables. On this path the method is written even if its field is absent.
    m_dynSynchronisation.extractFB(address, *cfg, *table->dynSynchronisation(), callback);
  }
  return DL_OK;
}

}  // namespace motion::sync::provider
