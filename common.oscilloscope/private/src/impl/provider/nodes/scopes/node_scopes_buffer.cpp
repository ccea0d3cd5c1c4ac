/*
 * Reads and writes the buffer settings of one instance as a table with two nested time tables. A
 * read takes the instance name from the address, fetches a record from that instance's
 * configuration and turns it into a table. A write first checks and unpacks the table and only
 * then looks up the instance, so a malformed table is reported even when the instance is unknown.
 */
#include "provider/nodes/scopes/node_common.h"

namespace comm::osci {

NodeScopesBuffer::NodeScopesBuffer(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"buffer configurations", "url", "buffer_cfg.bfbs",
                    dl::NodeClass_Variable, ProviderHelper::READ | ProviderHelper::WRITE};
}

flatbuffers::Offset<fbtypes::BufferCfg> NodeScopesBuffer::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const fbtypes::osciBufferFb& record) {
  // Both time tables are finished before CreateBufferCfg opens the outer one, as the builder does
  // not allow nested construction.
  const auto time = NodeScopesTime::generateFlatbufferData(builder, record.recordingTime);
  const auto interval = NodeScopesTime::generateFlatbufferData(builder, record.recordingInterval);
  return fbtypes::CreateBufferCfg(builder, time, static_cast<int8_t>(record.bufferType), interval);
}

OsciResult NodeScopesBuffer::extractFlatbufferData(const fbtypes::BufferCfg* table, fbtypes::osciBufferFb& record) {
  // All three fields are required. An absent buffer type would read as its default and pass
  // unnoticed, hence the check of its presence.
  if (table == nullptr || table->recordingTime() == nullptr || !hasField(table, fbtypes::BufferCfg::VT_BUFFERTYPE) ||
      table->recordingInterval() == nullptr)
    return ERR_OSCI_EXTRACT;
  record.bufferType = static_cast<BufferTypeEnum>(table->bufferType());
  const OsciResult result = NodeScopesTime::extractFlatbufferData(table->recordingTime(), record.recordingTime);
  // The type and perhaps the recording time are already in the record when this leaves early;
  // onWrite drops the record in that case.
  if (result != OSCI_OK) return result;
  return NodeScopesTime::extractFlatbufferData(table->recordingInterval(), record.recordingInterval);
}

void NodeScopesBuffer::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<IOsciConfig> cfg;
  // cfg stays null both when the address holds no name and when no configuration is found for it,
  // so one answer covers both.
  if (ProviderHelper::getScopeNameFromAddress(address, name)) cfg = getOsciInstCfgIf(name);
  if (!cfg) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, "find oscilloscop instance failed");
  fbtypes::osciBufferFb record;
  cfg->getBuffCfgProp(record);
  answerTable(callback, [&](flatbuffers::FlatBufferBuilder& b) { return generateFlatbufferData(b, record); });
}

void NodeScopesBuffer::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  // checkVariantType is given the callback and answers a mismatch itself; a second answer here
  // would be one too many.
  if (!ProviderHelper::checkVariantType(data, dl::VariantType::FLATBUFFERS, callback)) return;
  if (!verifyTable<fbtypes::BufferCfg>(data))
    return sendError(callback, dl::DL_TYPE_MISMATCH, DIAG_INVALID_TABLE, "check flatbuffer failed");
  fbtypes::osciBufferFb record;
  if (extractFlatbufferData(flatbuffers::GetRoot<fbtypes::BufferCfg>(data->getData()), record) != OSCI_OK)
    return sendError(callback, dl::DL_TYPE_MISMATCH, DIAG_EXTRACT_FAILED,
                     "extract flatbuffer failed, invalid recording time/interval value");
  std::string name;
  if (!ProviderHelper::getScopeNameFromAddress(address, name))
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_FAILED, "Instance not found: " + name);
  auto cfg = getOsciInstCfgIf(name);
  if (!cfg) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_FAILED, "Config interface nullptr!");
  auto instance = getOsciInstanceIf(name);
  // Called before the settings change, the same order as in the channel and diagram handlers.
  setEntity(instance, address);
  if (cfg->setBuffCfgProp(record) != OSCI_OK)
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_FAILED, "Set buffer configure failed!");
  callback(dl::DL_OK, nullptr);
}

void NodeScopesBuffer::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("types/oscilloscope/instances/cfg/buffer", m_metaDataInfo, callback, "");
}

}  // namespace comm::osci
