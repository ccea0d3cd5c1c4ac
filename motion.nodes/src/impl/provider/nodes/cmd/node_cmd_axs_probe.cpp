/*
 * Decodes probe and probe-abort requests and then answers them with an unsupported error. Both
 * onCreate methods go through probeCreate, which runs init, then the node's own unpackData, then
 * refuseProbe, and stops at the first step that fails. A malformed request therefore gets its own
 * error, and a well-formed one gets the refusal. Texts of the request become numbers by their
 * place in a fixed list of names, with -1 for a text that is not in it.
 */
#include "provider/nodes/cmd/node_cmd_axs_probe.h"

#include <cstring>

#include "axsCmdProbeBaseData_generated.h"
#include "axsCmdProbeData_generated.h"
#include "motion/core/bundle_if/motion_cmd.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = fbtypes;

namespace {

// The order of names defines the result, so inserting or moving a name renumbers those after it.
// The match is exact and case-sensitive: with encoder1, encoder2, finetime the text "finetime"
// gives 2, while "Finetime" or a null text gives -1.
std::int32_t textIndex(const flatbuffers::String* text, std::initializer_list<const char*> names) {
  if (text == nullptr) return -1;
  std::int32_t i = 0;
  for (const char* name : names) {
    if (std::strcmp(text->c_str(), name) == 0) return i;
    ++i;
  }
  return -1;
}

// Leaves nodeClass and flags alone, because the NodeCmdBase constructor has already set them
// before a derived constructor calls this.
void setMeta(MetaDataInfo& info, const char* description, const char* bfbs) {
  info.description = description;
  info.descriptionUrl.clear();
  info.bfbsPath = bfbs;
}

// The kernel's probe entry hands the command library a four-field record
// under the data id of the library's full probe record, which the library
// then reads as its own: no request may go that way. The request is
// decoded and checked, then refused with a clear error, never a made-up
// success.
void refuseProbe(NodeCmdBase& node, const std::string& address, const NodeBase::ResponseCallback& callback) {
  static_cast<void>(node);
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_UNSUPPORTED, MAIN_DIAG_CMD_AXS, DETAIL_DIAG_INTERFACE_MISSING,
                                      "%s: no interface of the motion kernel takes the probe record",
                                      address.c_str());
}

// When unpack returns false, readTable has already answered the callback, so returning here keeps
// the request from being answered twice.
template <typename Unpack>
void probeCreate(NodeCmdBase& node, const std::string& address, const NodeBase::ResponseCallback& callback,
                 Unpack&& unpack) {
  if (!node.init(&ProviderHelper::getAxisName, address, callback)) return;
  if (!unpack()) return;
  refuseProbe(node, address, callback);
}

}  // namespace

// Shared by both unpackData methods, so the two nodes number their probes alike.
std::int32_t probeIndexFromText(const flatbuffers::String* text) { return textIndex(text, {"probe1", "probe2"}); }

// probe

NodeCmdAxsProbe::NodeCmdAxsProbe(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "cmd axis probe", "axsCmdProbeData.bfbs");
}

// Writes only the fields that are present in the table, so absent ones keep what the record
// already holds. A config with just shotType "continuous" sets shotType to 0 and changes nothing
// else; without shotType the record stays at 1, single shot.
void NodeCmdAxsProbe::checkAndSetCfgData(const fbt::ProbeCfgData* cfg, ProbeRecord& record) {
  if (cfg == nullptr) return;
  // Generated tables derive privately from flatbuffers::Table, hence the cast to reach
  // GetOptionalFieldOffset. The presence test is needed because a getter returns the schema
  // default for an absent field, which looks the same as a sent value.
  const auto* table = reinterpret_cast<const flatbuffers::Table*>(cfg);
  auto has = [table](flatbuffers::voffset_t vt) { return table->GetOptionalFieldOffset(vt) != 0; };
  using C = fbt::ProbeCfgData;
  // A field that is present with an unknown text stores -1 here, which differs from an absent
  // field, where the default stays.
  if (has(C::VT_SIGNALSELECT)) record.signal = textIndex(cfg->signalSelect(), {"encoder1", "encoder2", "finetime"});
  if (has(C::VT_SHOTTYPE)) record.shotType = textIndex(cfg->shotType(), {"continuous", "singleShot"});
  if (has(C::VT_EVALEDGE)) record.evalEdge = textIndex(cfg->evalEdge(), {"disabled", "posEdge", "negEdge", "posNeg"});
  if (has(C::VT_DIFFTYPE)) {
    record.diffType =
        textIndex(cfg->diffType(), {"disabled", "standard", "negToNeg", "posToNeg", "negToPos", "posToPos"});
  }
  if (has(C::VT_EXPWINDOWENABLE)) record.expWindowEnable = cfg->expWindowEnable();
  if (has(C::VT_EXPWINDOWSTART)) record.expWindowStart = cfg->expWindowStart();
  if (has(C::VT_EXPWINDOWEND)) record.expWindowEnd = cfg->expWindowEnd();
  if (has(C::VT_MARKERFAILUREENABLE)) record.markerFailureEnable = cfg->markerFailureEnable();
  if (has(C::VT_MARKERFAILUREMAXCOUNT)) record.markerFailureMaxCount = cfg->markerFailureMaxCount();
  if (has(C::VT_DEADTIMEENABLE)) record.deadTimeEnable = cfg->deadTimeEnable();
  if (has(C::VT_DEADTIMEPOS)) record.deadTimePos = cfg->deadTimePos();
  if (has(C::VT_DEADTIMENEG)) record.deadTimeNeg = cfg->deadTimeNeg();
  if (has(C::VT_LEVELMONITORING)) record.levelMonitoring = cfg->levelMonitoring();
  if (has(C::VT_AUXFLAG)) record.auxFlag = cfg->auxFlag();
}

// The source output points into the request's buffer and is valid only as long as data is. A
// missing baseData is no failure: source becomes null, index becomes -1, and the config is still
// read.
bool NodeCmdAxsProbe::unpackData(const Variant* data, const ResponseCallback& callback, const char*& source,
                                 std::int32_t& index, ProbeRecord& record) {
  const auto* table = readTable<fbt::AxsCmdProbeData>(data, callback);
  if (table == nullptr) return false;
  const auto* base = table->baseData();
  source = base != nullptr && base->triggerSrc() != nullptr ? base->triggerSrc()->c_str() : nullptr;
  index = base != nullptr ? probeIndexFromText(base->probeIndex()) : -1;
  checkAndSetCfgData(table->cfgData(), record);
  return true;
}

void NodeCmdAxsProbe::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  const char* source = nullptr;
  std::int32_t index = -1;
  ProbeRecord record;
  // The lambda captures the locals by reference, which holds because probeCreate calls it before
  // returning and does not keep it.
  probeCreate(*this, address, callback, [&] { return unpackData(data, callback, source, index, record); });
}

void NodeCmdAxsProbe::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createTypeString(address, type, callback, false)) return;
  ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
}

// probe-abort

NodeCmdAxsProbeAbort::NodeCmdAxsProbeAbort(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "cmd axis probe abort", "axsCmdProbeBaseData.bfbs");
}

// The base data is the root table here, not a nested one as in the probe request, so trigger
// source and index are read from it directly.
bool NodeCmdAxsProbeAbort::unpackData(const Variant* data, const ResponseCallback& callback, const char*& source,
                                      std::int32_t& index) {
  const auto* table = readTable<fbt::AxsCmdProbeBaseData>(data, callback);
  if (table == nullptr) return false;
  source = table->triggerSrc() != nullptr ? table->triggerSrc()->c_str() : nullptr;
  index = probeIndexFromText(table->probeIndex());
  return true;
}

void NodeCmdAxsProbeAbort::onCreate(const std::string& address, const Variant* data,
                                    const ResponseCallback& callback) {
  const char* source = nullptr;
  std::int32_t index = -1;
  probeCreate(*this, address, callback, [&] { return unpackData(data, callback, source, index); });
}

void NodeCmdAxsProbeAbort::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createTypeString(address, type, callback, false)) return;
  ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
}

}  // namespace motion::core::provider_new
