/*
 * Carries all safe zones of the system configuration between the store and one flatbuffer table. A
 * read runs from onRead through buildFB, which converts zone by zone with NodeCfgSysSafeZone; a
 * write runs from onWrite through extractFB, which empties the store and refills it from the
 * table. Both converters are static and get the zones as an argument, so they work without a node
 * object. They return DL_OK without answering, and the handlers then send the final answer.
 */
#include "provider/nodes/cfg/sys/node_cfg_sys_all_safezones.h"

#include "provider/nodes/cfg/sys/node_cfg_sys_safezone.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;
using DlResult = NodeBase::DlResult;

NodeCfgSysAllSafeZones::NodeCfgSysAllSafeZones(IProviderMgr* providerMgr) : NodeCfgBase(providerMgr) {
  m_metaDataInfo.description = "complete configuration of kinematics safe zones and work areas";
  m_metaDataInfo.bfbsPath = "sysCfgSafeAreaAll.bfbs";
  m_metaDataInfo.nodeClass = 3;
  m_metaDataInfo.flags = 7;
}

DlResult NodeCfgSysAllSafeZones::buildFB(flatbuffers::FlatBufferBuilder& builder, const cfg::ISafeZones* zones,
                                         const ResponseCallback& callback, flatbuffers::Offset<Table>& offset) {
  // The zone tables are finished before the vector and the outer table are begun, because a
  // flatbuffer builder cannot nest one object under construction inside another.
  std::vector<flatbuffers::Offset<fbt::SysCfgSafeArea>> areas;
  for (const auto& name : zones->getSafeZoneNames()) {
    flatbuffers::Offset<fbt::SysCfgSafeArea> area;
    const DlResult result = NodeCfgSysSafeZone::buildFB(builder, name, zones, callback, area);
    // Failures are the codes that are negative as int32_t. The offset is not set then, so a caller
    // must test the result before using it.
    if (static_cast<int32_t>(result) < 0) return result;
    areas.push_back(area);
  }
  const auto vector = builder.CreateVector(areas);
  offset = fbt::CreateSysCfgSafeAreaAll(builder, vector);
  return dl::DL_OK;
}

DlResult NodeCfgSysAllSafeZones::extractFB(const Table* value, cfg::ISafeZones* zones,
                                           const ResponseCallback& callback) {
  // Refused before the store is touched. A vector that is present but empty passes and leaves the
  // store without zones.
  if (value->safe_areas() == nullptr) {
    sys_cfg::answer(callback, dl::DL_TYPE_MISMATCH, "No safe areas in flatbuffer provided.");
    return dl::DL_FAILED;
  }
  std::vector<std::pair<std::string, cfg::SafeZone>> old;
  for (const auto& name : zones->getSafeZoneNames()) {
    cfg::SafeZone zone{};
    if (zones->getSafeZone(name, zone)) old.emplace_back(name, zone);
  }
  // A refused element puts back the zones held before instead of leaving
  // only those added before it.
  const auto restore = [&old, zones]() {
    zones->remAllSafeZones();
    for (const auto& [oldName, oldZone] : old) {
      zones->addSafeZone(oldName, oldZone);  // taken before, so taken again
    }
  };
  sys_cfg::HeldAnswer held(callback);
  zones->remAllSafeZones();
  // With A and B stored and a table of C and D, a refused D finds only C in the store; restore
  // removes C and adds A and B again.
  for (const auto* element : *value->safe_areas()) {
    std::string name;
    // Each element starts from the default zone, not from the zone that had its name before the
    // write.
    cfg::SafeZone zone = sys_cfg::defaultSafeZone();
    const DlResult result = NodeCfgSysSafeZone::extractFB(element, zone, name, held.callback());
    if (static_cast<int32_t>(result) < 0) {
      restore();
      held.forward();
      return result;
    }
    if (!zones->addSafeZone(name, zone)) {
      restore();
      // The converter accepted this element, so held may have nothing to forward; the refusal is
      // answered directly, again after the restore.
      sys_cfg::answer(callback, dl::DL_INVALID_VALUE, "Invalid configuration for zone %s", name.c_str());
      return dl::DL_FAILED;
    }
  }
  return dl::DL_OK;
}

void NodeCfgSysAllSafeZones::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  cfg::ISysCfg* config = sys_cfg::systemCfg(*this, callback);
  if (config == nullptr) return;
  auto builder = cfgBuilder();
  flatbuffers::Offset<Table> offset;
  if (static_cast<int32_t>(buildFB(builder, config->getSafeZones(), callback, offset)) < 0) return;
  builder.Finish(offset);
  Variant out;
  setFlatbuffersValue(out, builder);
  // The callback gets the address of a local, which is valid only until onRead returns.
  callback(dl::DL_OK, &out);
}

void NodeCfgSysAllSafeZones::onWrite(const std::string&, const Variant* data, const ResponseCallback& callback) {
  // The data is checked before the configuration is looked up, so a bad table gets
  // DL_TYPE_MISMATCH even when no configuration is available.
  const Table* table = verifiedCfgTable<Table>(data);
  if (table == nullptr) {
    sys_cfg::answer(callback, dl::DL_TYPE_MISMATCH, "Invalid safe zone or work zone configuration data");
    return;
  }
  cfg::ISysCfg* config = sys_cfg::systemCfg(*this, callback);
  if (config == nullptr) return;
  if (static_cast<int32_t>(extractFB(table, config->getSafeZones(), callback)) < 0) return;
  callback(dl::DL_OK, nullptr);
}

void NodeCfgSysAllSafeZones::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createTypeString(address, type, callback, true)) return;
  ProviderHelper::createMetaData3(address, type, "types/datalayer/string", m_metaDataInfo, callback, "", true, "");
}

}  // namespace motion::core::provider_new
