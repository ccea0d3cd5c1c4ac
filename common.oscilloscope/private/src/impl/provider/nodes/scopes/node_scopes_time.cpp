#include "provider/nodes/scopes/node_common.h"

namespace comm::osci {

NodeScopesTime::NodeScopesTime(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"oscilloscope signals trigger time", "url", "time.bfbs",
                    dl::NodeClass_Variable, ProviderHelper::READ};
}

flatbuffers::Offset<fbtypes::Time> NodeScopesTime::generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                                           const fbtypes::osciTimeFb& record) {
  return fbtypes::CreateTime(builder, record.value);
}

OsciResult NodeScopesTime::extractFlatbufferData(const fbtypes::Time* table, fbtypes::osciTimeFb& record) {
  if (table == nullptr || !hasField(table, fbtypes::Time::VT_TICKS)) return ERR_OSCI_EXTRACT;
  record.value = table->ticks();
  OSCI_TRACE_MSG("scope->cfg->buffer->time: %d", static_cast<int>(record.value));
  return OSCI_OK;
}

void NodeScopesTime::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (!getOsciInstMngIf())
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER,
                     "The oscilloscope provider/instance manager handle is NULL");
  std::string name;
  if (!ProviderHelper::getScopeNameFromAddress(address, name))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_NO_INSTANCE, "instance not found in address");
  auto instance = getOsciInstanceIf(name);
  if (!instance) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(name, ": not found "));
  const fbtypes::osciTimeFb time{instance->getTriggerTime()};
  answerTable(callback, [&](flatbuffers::FlatBufferBuilder& b) { return generateFlatbufferData(b, time); });
}

void NodeScopesTime::onMetadata(const std::string& address, const ResponseCallback& callback) {
  onMetadataBase(address, callback, m_metaDataInfo);
}

}  // namespace comm::osci
