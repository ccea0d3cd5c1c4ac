/*
 * Answers reads of a scope instance's diagnosis, made up of a main code, a detail code and a
 * descriptive text. The instance supplies the record and the static converters translate between
 * it and the flatbuffer table.
 */
#include "provider/nodes/scopes/node_common.h"

namespace comm::osci {

NodeScopesDiagnosis::NodeScopesDiagnosis(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"oscilloscope diagnosis", "url", "oscilloscope_diagnosis.bfbs",
                    dl::NodeClass_Variable, ProviderHelper::READ};
}

flatbuffers::Offset<fbtypes::OscilloscopeDiagnosis> NodeScopesDiagnosis::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const fbtypes::osciDiagnosisFb& record) {
  // The string must be complete before the table builder is created, since its constructor opens
  // the table and nothing else may be built until Finish.
  const auto text = builder.CreateString(record.dynamicDescription);
  fbtypes::OscilloscopeDiagnosisBuilder table(builder);
  table.add_mainCode(record.mainCode);
  table.add_detailCode(record.detailCode);
  table.add_dynamicDesc(text);
  return table.Finish();
}

OsciResult NodeScopesDiagnosis::extractFlatbufferData(const fbtypes::OscilloscopeDiagnosis* table,
                                                      fbtypes::osciDiagnosisFb& record) {
  // A null table has its own error code, distinct from the one for a table that lacks a field.
  if (table == nullptr) return ERR_OSCI_NULLPTR;
  // Without the presence tests, a missing code would read as its schema default and look like a
  // real value. The record is written only after all three fields were found.
  if (!hasField(table, fbtypes::OscilloscopeDiagnosis::VT_MAINCODE) ||
      !hasField(table, fbtypes::OscilloscopeDiagnosis::VT_DETAILCODE) || table->dynamicDesc() == nullptr)
    return ERR_OSCI_EXTRACT;
  record.mainCode = table->mainCode();
  record.detailCode = table->detailCode();
  record.dynamicDescription = table->dynamicDesc()->str();
  return OSCI_OK;
}

void NodeScopesDiagnosis::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  // Traced ahead of the checks, so the call is also made for reads that end in an error.
  writeTrace(TRACE_CODE_MESSAGE, "node_scopes_diagnosis", "onRead", __LINE__,
             "osci provider osci diagnosis onRead!");
  if (!getOsciInstMngIf())
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER,
                     "The oscilloscope provider/instance manager handle is NULL");
  std::string name;
  if (!ProviderHelper::getScopeNameFromAddress(address, name))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_NO_INSTANCE, "instance not found in address");
  auto instance = getOsciInstanceIf(name);
  if (!instance) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(name, ": not found "));
  fbtypes::osciDiagnosisFb record;
  // This failure means the diagnosis could not be fetched. An error stored in the scope itself
  // travels in the record and is answered as a successful read.
  if (instance->getInstOpDiagnosis(record) != OSCI_OK)
    return sendError(callback, dl::DL_FAILED, DIAG_FAILED, nameText(name, ": get osci diagnosis failed "));
  answerTable(callback, [&](flatbuffers::FlatBufferBuilder& b) { return generateFlatbufferData(b, record); });
}

void NodeScopesDiagnosis::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("types/oscilloscope/instances/state/diag-info", m_metaDataInfo, callback, "");
}

}  // namespace comm::osci
