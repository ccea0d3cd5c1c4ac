#include "provider/nodes/scopes/node_common.h"

namespace comm::osci {

NodeScopesOsciRecValues::NodeScopesOsciRecValues(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"oscilloscope instance record channels", "url", "oscilloscope_rec.bfbs", 3, ProviderHelper::READ};
}

OSCI_DEFAULT_CREATE(NodeScopesOsciRecValues)
OSCI_DEFAULT_REMOVE(NodeScopesOsciRecValues)
OSCI_DEFAULT_BROWSE(NodeScopesOsciRecValues)
OSCI_DEFAULT_WRITE(NodeScopesOsciRecValues)

void NodeScopesOsciRecValues::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (!getOsciInstMngIf())
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER,
                     "The oscilloscope provider/instance manager handle is NULL");
  std::string name;
  if (!ProviderHelper::getScopeNameFromAddress(address, name))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_NO_INSTANCE, "instance not found in address");
  auto instance = getOsciInstanceIf(name);
  if (!instance) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(name, ": not found "));
  uint64_t triggerTime = 0;
  std::vector<std::string> channels;
  instance->getRecordSummary(triggerTime, channels);
  answerTable(callback, [&](flatbuffers::FlatBufferBuilder& b) {
    const auto time = NodeScopesTime::generateFlatbufferData(b, fbtypes::osciTimeFb{triggerTime});
    const auto names = b.CreateVectorOfStrings(channels);
    return fbtypes::CreateOscilloscopeRec(b, time, names);
  });
}

void NodeScopesOsciRecValues::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("types/oscilloscope/instances/rec-values", m_metaDataInfo, callback, "");
}

NodeScopesAllSignals::NodeScopesAllSignals(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"oscilloscope instance record allsignals", "url", "rec_allsignals.bfbs", 3, ProviderHelper::READ};
}

OSCI_DEFAULT_CREATE(NodeScopesAllSignals)
OSCI_DEFAULT_REMOVE(NodeScopesAllSignals)
OSCI_DEFAULT_BROWSE(NodeScopesAllSignals)
OSCI_DEFAULT_WRITE(NodeScopesAllSignals)

void NodeScopesAllSignals::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (!getOsciInstMngIf())
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, "The osci provider/instance manager handle is NULL");
  std::string name;
  if (!ProviderHelper::getScopeNameFromAddress(address, name))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_NO_INSTANCE, "instance not found in address");
  auto instance = getOsciInstanceIf(name);
  if (!instance) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(name, ": not found "));
  std::shared_ptr<IOsciConfig> cfg;
  if (instance->getInstCfgIf(cfg) != OSCI_OK || !cfg)
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_FAILED, nameText(name, "configIf: not found "));
  std::vector<std::string> channels;
  cfg->getAllChannels(channels);
  // All channels in one step under the instance's lock: never two recordings mixed.
  std::vector<fbtypes::osciRecChannelFb> records;
  instance->getOsciRecChannelsFb(channels, records);
  size_t bytes = 64;
  for (const auto& record : records) bytes += estimateAnswerSize(record);
  if (!answerFits(m_providerMgr, bytes, name, callback)) return;
  answerTable(callback, [&](flatbuffers::FlatBufferBuilder& b) {
    std::vector<flatbuffers::Offset<fbtypes::RecChannel>> signals;
    signals.reserve(records.size());
    for (const auto& record : records) signals.push_back(NodeScopesRecChannels::generateFlatbufferData(b, record));
    return fbtypes::CreateRecAllSignals(b, b.CreateVector(signals));
  });
}

void NodeScopesAllSignals::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("types/oscilloscope/instances/rec-values/allsignals", m_metaDataInfo, callback, "");
}

}  // namespace comm::osci
