#include "provider/nodes/scopes/node_common.h"

namespace comm::osci {

NodeScopesConfig::NodeScopesConfig(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"oscilloscope configuration node", "url", "oscilloscope_cfg.bfbs", 3, ProviderHelper::READ};
}

OSCI_DEFAULT_CREATE(NodeScopesConfig)
OSCI_DEFAULT_REMOVE(NodeScopesConfig)
OSCI_DEFAULT_BROWSE(NodeScopesConfig)
OSCI_DEFAULT_WRITE(NodeScopesConfig)

flatbuffers::Offset<fbtypes::OscilloscopeCfg> NodeScopesConfig::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const fbtypes::osciConfigFb& record) {
  const auto name = builder.CreateString(record.name);
  std::vector<flatbuffers::Offset<fbtypes::ChannelCfg>> channels;
  for (const auto& channel : record.channels) channels.push_back(NodeScopesChannels::generateFlatbufferData(builder, channel));
  const auto channelVector = builder.CreateVector(channels);
  const auto buffer = NodeScopesBuffer::generateFlatbufferData(builder, record.buffer);
  const auto trigger = NodeScopesTrigger::generateFlatbufferData(builder, record.trigger);
  std::vector<flatbuffers::Offset<fbtypes::DiagramCfg>> diagrams;
  for (const auto& diagram : record.diagrams) diagrams.push_back(NodeScopesDiagram::generateFlatbufferData(builder, diagram));
  const auto diagramVector = builder.CreateVector(diagrams);
  const auto signalType = builder.CreateString(record.signalType);
  return fbtypes::CreateOscilloscopeCfg(builder, name, channelVector, buffer, trigger, diagramVector, signalType);
}

OsciResult NodeScopesConfig::extractFlatbufferData(const fbtypes::OscilloscopeCfg* table,
                                                   fbtypes::osciConfigFb& record) {
  if (table == nullptr || table->name() == nullptr || table->channels() == nullptr || table->buffer() == nullptr ||
      table->trigger() == nullptr || table->diagrams() == nullptr || table->signalType() == nullptr)
    return ERR_OSCI_EXTRACT;
  // Everything goes into a copy first, so a refused table changes nothing.
  fbtypes::osciConfigFb next = record;
  next.name = table->name()->str();
  next.signalType = table->signalType()->str();
  next.channels.clear();
  for (const auto* channel : *table->channels()) {
    fbtypes::osciChannelFb scratch;
    if (NodeScopesChannels::extractFlatbufferData(channel, scratch) != OSCI_OK) return ERR_OSCI_EXTRACT;
    next.channels.push_back(std::move(scratch));
  }
  if (NodeScopesBuffer::extractFlatbufferData(table->buffer(), next.buffer) != OSCI_OK ||
      NodeScopesTrigger::extractFlatbufferData(table->trigger(), next.trigger) != OSCI_OK)
    return ERR_OSCI_EXTRACT;
  next.diagrams.clear();
  for (const auto* diagram : *table->diagrams()) {
    fbtypes::osciDiagramFb scratch;
    if (NodeScopesDiagram::extractFlatbufferData(diagram, scratch) != OSCI_OK) return ERR_OSCI_EXTRACT;
    next.diagrams.push_back(std::move(scratch));
  }
  record = std::move(next);
  return OSCI_OK;
}

void NodeScopesConfig::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (!getOsciInstMngIf())
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, "The provider/instances manager handle is NULL");
  std::string name;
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
