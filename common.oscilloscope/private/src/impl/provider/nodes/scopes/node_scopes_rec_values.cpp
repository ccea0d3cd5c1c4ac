#include "provider/nodes/scopes/node_common.h"

namespace comm::osci {

NodeScopesOsciRecValues::NodeScopesOsciRecValues(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"oscilloscope instance record channels", "url", "oscilloscope_rec.bfbs",
                    dl::NodeClass_Variable, ProviderHelper::READ};
}

flatbuffers::Offset<fbtypes::OscilloscopeRec> NodeScopesOsciRecValues::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const fbtypes::osciRecFb& record) {
  const auto time = NodeScopesTime::generateFlatbufferData(builder, record.triggerTime);
  const auto names = builder.CreateVectorOfStrings(record.channels);
  return fbtypes::CreateOscilloscopeRec(builder, time, names);
}

void NodeScopesOsciRecValues::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (!getOsciInstMngIf())
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER,
                     "The oscilloscope provider/instance manager handle is NULL");
  std::string name;
  if (!ProviderHelper::getScopeNameFromAddress(address, name))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_NO_INSTANCE, "instance not found in address");
  auto instance = getOsciInstanceIf(name);
  if (!instance) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(name, ": not found "));
  fbtypes::osciRecFb record;
  record.channels = instance->getRecAllChannels();
  record.triggerTime.value = instance->getTriggerTime();
  answerTable(callback, [&](flatbuffers::FlatBufferBuilder& b) { return generateFlatbufferData(b, record); });
}

void NodeScopesOsciRecValues::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("types/oscilloscope/instances/rec-values", m_metaDataInfo, callback, "");
}

NodeScopesAllSignals::NodeScopesAllSignals(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"oscilloscope instance record allsignals", "url", "rec_allsignals.bfbs",
                    dl::NodeClass_Variable, ProviderHelper::READ};
}

flatbuffers::Offset<fbtypes::RecAllSignals> NodeScopesAllSignals::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const fbtypes::osciRecAllSignalsFb& record) {
  std::vector<flatbuffers::Offset<fbtypes::RecChannel>> signals;
  signals.reserve(record.signals.size());
  for (const auto& signal : record.signals) signals.push_back(NodeScopesRecChannels::generateFlatbufferData(builder, signal));
  return fbtypes::CreateRecAllSignals(builder, builder.CreateVector(signals));
}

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
  // One channel at a time; a channel the instance gives nothing for keeps
  // its entry, without slices.
  fbtypes::osciRecAllSignalsFb record;
  record.signals.reserve(channels.size());
  fbtypes::osciRecChannelFb channel;
  for (const auto& configured : channels) {
    channel.slices.clear();
    instance->getOsciRecChannelFb(configured, channel);
    channel.name = configured;
    record.signals.push_back(channel);
  }
  answerTable(callback, [&](flatbuffers::FlatBufferBuilder& b) { return generateFlatbufferData(b, record); });
}

void NodeScopesAllSignals::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("types/oscilloscope/instances/rec-values/allsignals", m_metaDataInfo, callback, "");
}

}  // namespace comm::osci
