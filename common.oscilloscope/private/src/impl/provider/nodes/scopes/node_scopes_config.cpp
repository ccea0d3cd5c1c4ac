/*
 * Serves the complete configuration of one scope instance as a single flatbuffer and can turn such
 * a buffer back into a record. Both directions handle the name and signal type here and leave
 * trigger, buffer, channels and diagrams to the static converters of the node classes for those
 * parts. A read fetches the record from the instance's configuration interface and encodes it.
 */
#include "provider/nodes/scopes/node_common.h"

namespace comm::osci {

NodeScopesConfig::NodeScopesConfig(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"oscilloscope configuration node", "url", "oscilloscope_cfg.bfbs",
                    dl::NodeClass_Variable, ProviderHelper::READ};
}

flatbuffers::Offset<fbtypes::OscilloscopeCfg> NodeScopesConfig::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const fbtypes::osciConfigFb& record) {
  // Every string, child table and vector is finished before the outer table starts, because
  // FlatBuffers objects cannot be built inside one another. The vectors hold offsets, so their
  // elements have to exist first.
  const auto name = builder.CreateString(record.name);
  const auto signalType = builder.CreateString(record.signalType);
  const auto trigger = NodeScopesTrigger::generateFlatbufferData(builder, record.trigger);
  const auto buffer = NodeScopesBuffer::generateFlatbufferData(builder, record.buffer);
  std::vector<flatbuffers::Offset<fbtypes::ChannelCfg>> channels;
  for (const auto& channel : record.channels) channels.push_back(NodeScopesChannels::generateFlatbufferData(builder, channel));
  const auto channelVector = builder.CreateVector(channels);
  std::vector<flatbuffers::Offset<fbtypes::DiagramCfg>> diagrams;
  for (const auto& diagram : record.diagrams) diagrams.push_back(NodeScopesDiagram::generateFlatbufferData(builder, diagram));
  const auto diagramVector = builder.CreateVector(diagrams);
  // The arguments follow the parameter order of the generated function, not the order in which the
  // parts were built above.
  return fbtypes::CreateOscilloscopeCfg(builder, name, channelVector, buffer, trigger, diagramVector, signalType);
}

// Callers pass a new record and drop it when the result is not 0.
OsciResult NodeScopesConfig::extractFlatbufferData(const fbtypes::OscilloscopeCfg* table,
                                                   fbtypes::osciConfigFb& record) {
  // Only absent parts are refused at this point. A channels or diagrams vector that is present but
  // empty passes, and its loop below simply does nothing.
  if (table == nullptr || table->name() == nullptr || table->channels() == nullptr || table->buffer() == nullptr ||
      table->trigger() == nullptr || table->diagrams() == nullptr || table->signalType() == nullptr)
    return ERR_OSCI_EXTRACT;
  record.name = table->name()->str();
  record.signalType = table->signalType()->str();
  OsciResult result = NodeScopesBuffer::extractFlatbufferData(table->buffer(), record.buffer);
  if (result != OSCI_OK) return result;
  // Stops at the first bad channel. If the second of three fails, the record already holds name,
  // signal type, buffer and the first channel, but no trigger or diagrams.
  for (const auto* channel : *table->channels()) {
    fbtypes::osciChannelFb scratch;
    result = NodeScopesChannels::extractFlatbufferData(channel, scratch);
    if (result != OSCI_OK) return result;
    record.channels.push_back(std::move(scratch));
  }
  result = NodeScopesTrigger::extractFlatbufferData(table->trigger(), record.trigger);
  if (result != OSCI_OK) return result;
  for (const auto* diagram : *table->diagrams()) {
    // A new scratch record for each element keeps values of one diagram out of the next, and only
    // a fully extracted one is moved into the list.
    fbtypes::osciDiagramFb scratch;
    result = NodeScopesDiagram::extractFlatbufferData(diagram, scratch);
    if (result != OSCI_OK) return result;
    record.diagrams.push_back(std::move(scratch));
  }
  return OSCI_OK;
}

void NodeScopesConfig::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (!getOsciInstMngIf())
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, "The provider/instances manager handle is NULL");
  std::string name;
  // The result is not tested here, so the configuration lookup below decides whether the request
  // goes on.
  ProviderHelper::getScopeNameFromAddress(address, name);
  auto cfg = getOsciInstCfgIf(name);
  if (!cfg) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(name, ": not found "));
  fbtypes::osciConfigFb record;
  cfg->getConfigProps(record);
  answerTable(callback, [&](flatbuffers::FlatBufferBuilder& b) { return generateFlatbufferData(b, record); });
}

void NodeScopesConfig::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("types/oscilloscope/instances/cfg", m_metaDataInfo, callback, "");
}

}  // namespace comm::osci
