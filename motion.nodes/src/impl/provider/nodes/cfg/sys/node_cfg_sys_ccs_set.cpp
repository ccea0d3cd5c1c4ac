/*
 * Exposes the camera coordinate-system sets as a node while leaving the logic to the static
 * functions of sys_cfg::CsSetNode, instantiated with CcsSetTraits. Handlers that need the node
 * pass themselves along as the first argument; the converters and per-field accessors are static
 * and get the configuration, record or entries from their caller. The only state set here is the
 * metadata record, filled in the constructor and handed on by onMetadata.
 */
#include "provider/nodes/cfg/sys/node_cfg_sys_ccs_set.h"

namespace motion::core::provider_new {

using DlResult = NodeBase::DlResult;
using Impl = sys_cfg::CsSetNode<CcsSetTraits>;

NodeCfgSysCcsSet::NodeCfgSysCcsSet(IProviderMgr* providerMgr) : NodeCfgFb<cfg::ISysCfg>(providerMgr) {
  m_metaDataInfo = Impl::info();
}

// buildSets calls this once per stored set and gathers the offsets into a vector, so the builder
// must be left unfinished.
flatbuffers::Offset<NodeCfgSysCcsSet::Table> NodeCfgSysCcsSet::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const std::string& name, const Record& set) {
  return Impl::generateFlatbufferData(builder, name, set);
}

// replaceCollection passes in a default record and afterwards adds it under the name filled in
// here. A negative result makes it put the old sets back, so a refusal must be returned and not
// only answered.
DlResult NodeCfgSysCcsSet::extractFlatbufferData(const Table* table, std::string& name, Record& set,
                                                 const ResponseCallback& callback) {
  return Impl::extractFlatbufferData(table, name, set, callback);
}

// The address is not passed on, so the new set's name cannot be taken from it; onRemove, in
// contrast, does hand its address over.
void NodeCfgSysCcsSet::onCreate(const std::string&, const Variant* data, const ResponseCallback& callback) {
  Impl::create(*this, data, callback);
}

void NodeCfgSysCcsSet::onRemove(const std::string& address, const ResponseCallback& callback) {
  Impl::remove(*this, address, callback);
}

void NodeCfgSysCcsSet::onBrowse(const std::string&, const ResponseCallback& callback) { Impl::browse(*this, callback); }

void NodeCfgSysCcsSet::onMetadata(const std::string& address, const ResponseCallback& callback) {
  Impl::metadata(*this, m_metaDataInfo, address, callback);
}

// The request variant is dropped, so a value sent along with a read does not influence the result.
DlResult NodeCfgSysCcsSet::readCfg(const std::string& address, Variant& out, const Variant*, cfg::ISysCfg* config,
                                   const ResponseCallback& callback) {
  return Impl::readCfg(address, out, config, callback);
}

// Here too the address is dropped: which set is written can depend only on the data.
DlResult NodeCfgSysCcsSet::writeCfg(const std::string&, const Variant* data, cfg::ISysCfg* config,
                                    const ResponseCallback& callback) {
  return Impl::writeCfg(data, config, callback);
}

// The caller owns out and must provide room for count doubles.
DlResult NodeCfgSysCcsSet::getOffsetXyz(cfg::ISysCfg& c, const std::string& a, double* out, std::uint8_t count) {
  return Impl::getOffsetXyz(c, a, out, count);
}
// Since values is a reference to a pointer, callers need a const double* variable to pass and
// should not count on it being unchanged afterwards.
DlResult NodeCfgSysCcsSet::setOffsetXyz(cfg::ISysCfg& c, const std::string& a, const double*& values) {
  return Impl::setOffsetXyz(c, a, values);
}
DlResult NodeCfgSysCcsSet::getOffsetXyzUnits(cfg::ISysCfg& c, const std::string& a, std::vector<std::string>& out) {
  return Impl::getOffsetXyzUnits(c, a, out);
}
// Units are set apart from values. The shared helper sys_cfg::setEntryUnits replaces the unit and
// keeps the stored SI value, so an offset of 0.5 m reads as 500 once its unit is mm.
DlResult NodeCfgSysCcsSet::setOffsetXyzUnits(cfg::ISysCfg& c, const std::string& a,
                                             const std::vector<std::string>& units) {
  return Impl::setOffsetXyzUnits(c, a, units);
}
DlResult NodeCfgSysCcsSet::getRotationZyz(cfg::ISysCfg& c, const std::string& a, double* out, std::uint8_t count) {
  return Impl::getRotationZyz(c, a, out, count);
}
DlResult NodeCfgSysCcsSet::setRotationZyz(cfg::ISysCfg& c, const std::string& a, const double*& values) {
  return Impl::setRotationZyz(c, a, values);
}
DlResult NodeCfgSysCcsSet::getRotationZyzUnits(cfg::ISysCfg& c, const std::string& a, std::vector<std::string>& out) {
  return Impl::getRotationZyzUnits(c, a, out);
}
DlResult NodeCfgSysCcsSet::setRotationZyzUnits(cfg::ISysCfg& c, const std::string& a,
                                               const std::vector<std::string>& units) {
  return Impl::setRotationZyzUnits(c, a, units);
}
DlResult NodeCfgSysCcsSet::getAddOffset(cfg::ISysCfg& c, const std::string& a, double* out, std::uint8_t count) {
  return Impl::getAddOffset(c, a, out, count);
}
DlResult NodeCfgSysCcsSet::setAddOffset(cfg::ISysCfg& c, const std::string& a, const double*& values) {
  return Impl::setAddOffset(c, a, values);
}
DlResult NodeCfgSysCcsSet::getAddOffsetUnits(cfg::ISysCfg& c, const std::string& a, std::vector<std::string>& out) {
  return Impl::getAddOffsetUnits(c, a, out);
}
DlResult NodeCfgSysCcsSet::setAddOffsetUnits(cfg::ISysCfg& c, const std::string& a,
                                             const std::vector<std::string>& units) {
  return Impl::setAddOffsetUnits(c, a, units);
}

// Like copyToVector, this gets entries as a bare pointer with a separate count, so the array must
// hold at least count elements.
bool NodeCfgSysCcsSet::readUnits(bool present, const Units* units, std::size_t count, UnitObjType kind,
                                 Entry* entries) {
  return Impl::readUnits(present, units, count, kind, entries);
}
bool NodeCfgSysCcsSet::copyToVector(const Entry* entries, std::size_t count, UnitObjType kind,
                                    std::vector<double>& values, std::vector<std::string>& units) {
  return Impl::copyToVector(entries, count, kind, values, units);
}
DlResult NodeCfgSysCcsSet::getValues(const Entries& entries, const std::string& name, UnitObjType kind,
                                     const char* field, double* out, std::size_t count) {
  return Impl::getValues(entries, name, kind, field, out, count);
}
// The setter is passed in, which lets one function serve offset, rotation and additional offset;
// field and kind have to match the entries and setter given with them.
DlResult NodeCfgSysCcsSet::setValues(const Entries& entries, const double* values, const std::string& name,
                                     UnitObjType kind, const char* field, std::size_t count, const Setter& setter) {
  return Impl::setValues(entries, values, name, kind, field, count, setter);
}
DlResult NodeCfgSysCcsSet::getUnits(const Entries& entries, const std::string& name, const char* field,
                                    std::vector<std::string>& out, std::size_t count) {
  return Impl::getUnits(entries, name, field, out, count);
}
// Takes kind, unlike getUnits, because a new unit has to be checked against the kind of quantity.
DlResult NodeCfgSysCcsSet::setUnits(const Entries& entries, const std::vector<std::string>& units,
                                    const std::string& name, UnitObjType kind, const char* field, std::size_t count,
                                    const Setter& setter) {
  return Impl::setUnits(entries, units, name, kind, field, count, setter);
}

}  // namespace motion::core::provider_new
