#include "provider/nodes/scopes/node_common.h"

namespace comm::osci {

NodeScopesState::NodeScopesState(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"oscilloscope state", "url", "oscilloscope_state.bfbs",
                    dl::NodeClass_Variable, ProviderHelper::READ};
}

flatbuffers::Offset<fbtypes::OscilloscopeState> NodeScopesState::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const fbtypes::osciStateFsmFb& record) {
  const auto diagnosis = NodeScopesDiagnosis::generateFlatbufferData(builder, record.diagnosis);
  fbtypes::OscilloscopeStateBuilder table(builder);
  table.add_bufferLevel(static_cast<double>(record.bufferLevel));
  table.add_opState(static_cast<int8_t>(record.opstate));
  table.add_diagnosis(diagnosis);
  return table.Finish();
}

OsciResult NodeScopesState::extractFlatbufferDataDiagnosis(const fbtypes::OscilloscopeDiagnosis* table,
                                                          fbtypes::osciDiagnosisFb& record) {
  return NodeScopesDiagnosis::extractFlatbufferData(table, record);
}

OsciResult NodeScopesState::extractFlatbufferData(const fbtypes::OscilloscopeState* table,
                                                  fbtypes::osciStateFsmFb& record) {
  if (table == nullptr) return ERR_OSCI_NULLPTR;
  if (!hasField(table, fbtypes::OscilloscopeState::VT_OPSTATE) || table->diagnosis() == nullptr ||
      !hasField(table, fbtypes::OscilloscopeState::VT_BUFFERLEVEL))
    return ERR_OSCI_EXTRACT;
  record.opstate = static_cast<OsciStateEnum>(table->opState());
  record.bufferLevel = static_cast<float>(table->bufferLevel());
  return extractFlatbufferDataDiagnosis(table->diagnosis(), record.diagnosis);
}

void NodeScopesState::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (!getOsciInstMngIf())
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER,
                     "The oscilloscope provider/instance manager handle is NULL");
  std::string name;
  if (!ProviderHelper::getScopeNameFromAddress(address, name))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_NO_INSTANCE, "instance not found in address");
  auto instance = getOsciInstanceIf(name);
  if (!instance) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(name, ": not found "));
  fbtypes::osciStateFsmFb record;
  if (instance->getInstStateProp(record) != OSCI_OK)
    return sendError(callback, dl::DL_FAILED, DIAG_FAILED, nameText(name, ": get osci state failed "));
  answerTable(callback, [&](flatbuffers::FlatBufferBuilder& b) { return generateFlatbufferData(b, record); });
}

void NodeScopesState::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("types/oscilloscope/instances/state", m_metaDataInfo, callback, "");
}

NodeScopesOpstate::NodeScopesOpstate(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"oscilloscope opstate", "url", nullptr, dl::NodeClass_Variable, ProviderHelper::READ};
}

void NodeScopesOpstate::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (!getOsciInstMngIf())
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER,
                     "The oscilloscope provider/instance manager handle is NULL");
  std::string name;
  if (!ProviderHelper::getScopeNameFromAddress(address, name))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_NO_INSTANCE, "instance not found in address");
  auto instance = getOsciInstanceIf(name);
  if (!instance) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(name, ": not found "));
  OsciStateEnum state = OSCI_STATE_UNCONFIGURED;
  if (instance->getInstOpstate(state) != OSCI_OK)
    return sendError(callback, dl::DL_FAILED, DIAG_FAILED, nameText(name, ": get osci operation state failed "));
  Variant value;
  value.setValue(static_cast<int32_t>(state));
  callback(dl::DL_OK, &value);
}

void NodeScopesOpstate::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("types/datalayer/int32", m_metaDataInfo, callback, "");
}

NodeScopesRecCounter::NodeScopesRecCounter(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"recordcounter", "url osci recordcounter", nullptr, dl::NodeClass_Variable, ProviderHelper::READ};
}

void NodeScopesRecCounter::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (!getOsciInstMngIf())
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER,
                     "The oscilloscope provider/instances manager handle is NULL!");
  std::string name;
  if (!ProviderHelper::getScopeNameFromAddress(address, name))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_NO_INSTANCE, "instance not found in address!");
  auto instance = getOsciInstanceIf(name);
  if (!instance) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(name, ": not found "));
  Variant value;
  value.setValue(instance->getRecordCounter());
  callback(dl::DL_OK, &value);
}

void NodeScopesRecCounter::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("types/datalayer/uint32", m_metaDataInfo, callback, "");
}

}  // namespace comm::osci
