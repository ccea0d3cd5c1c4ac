/*
 * Handles create, write, read, remove, browse and metadata requests for the view channels of a
 * scope's diagram. Apart from metadata, a request takes the instance and diagram names from its
 * address, fetches that instance's configuration interface and lets it do the work. Create and
 * write first turn the flatbuffer payload into a record, and read turns a record back into a
 * table. A failed check answers the request and ends it, so the order of the checks decides which
 * error a client sees.
 */
#include "provider/nodes/scopes/node_common.h"

#include "comm/osci/osci_node_tree.h"

namespace comm::osci {

NodeScopesDiagramView::NodeScopesDiagramView(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  // Node class and operations are only starting values here, because onMetadata sets both again
  // before it answers.
  m_metaDataInfo = {"view channel", "url", "view_channel.bfbs", dl::NodeClass_Resource, 15};
}

flatbuffers::Offset<fbtypes::ViewChannel> NodeScopesDiagramView::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const fbtypes::osciViewChnnFb& record) {
  // FlatBuffers does not allow a string to be written while a table is open, so both strings go in
  // first and the table refers to them by offset.
  const auto color = builder.CreateString(record.color);
  const auto source = builder.CreateString(record.source);
  return fbtypes::CreateViewChannel(builder, source, color, record.visible,
                                    static_cast<int8_t>(record.connectionType));
}

OsciResult NodeScopesDiagramView::extractFlatbufferData(const fbtypes::ViewChannel* table,
                                                        fbtypes::osciViewChnnFb& record) {
  // A missing string shows as a null pointer, but a missing scalar would silently read as its
  // schema default, so the presence of those two is tested by field. A table with source, color
  // and visible but no connType is refused, and the record is left untouched.
  if (table == nullptr || table->source() == nullptr || table->color() == nullptr ||
      !hasField(table, fbtypes::ViewChannel::VT_VISIBLE) || !hasField(table, fbtypes::ViewChannel::VT_CONNTYPE))
    return ERR_OSCI_EXTRACT;
  record.source = table->source()->str();
  record.color = table->color()->str();
  record.visible = table->visible();
  record.connectionType = static_cast<ConnectionTypeEnum>(table->connType());
  // The text check runs last, so the record is already filled when it fails. takeView depends on
  // getting its error code unchanged, to tell a refused text from a missing field.
  return cfgTextsClean({&record.source, &record.color});
}

namespace {

// Names cut out of one request address. The view stays empty in create and browse, which address a
// diagram and not a single view.
struct ViewAddress {
  std::string instance;
  std::string diagram;
  std::string view;
};

// The diagram is looked up only after the instance was found, so on false the output may be half
// filled. The view is not touched here.
bool names(const std::string& address, ViewAddress& out) {
  return ProviderHelper::getScopeNameFromAddress(address, out.instance) &&
         ProviderHelper::getDiagramNameFromAddress(address, out.diagram);
}

// The payload checks; false when answered. A text that is no UTF-8 sets
// `refused`: it is refused where the configuration refuses a view.
bool takeView(const Variant* data, const ResponseCallback& callback, fbtypes::osciViewChnnFb& record,
              const char* extractText, bool& refused) {
  // The check is given the callback and answers a wrong type itself, so no second answer may be
  // sent here.
  if (!ProviderHelper::checkVariantType(data, dl::VariantType::FLATBUFFERS, callback)) return false;
  // Verification has to come before GetRoot, since the generated accessors follow offsets in the
  // buffer without checking bounds.
  if (!verifyTable<fbtypes::ViewChannel>(data)) {
    sendError(callback, dl::DL_TYPE_MISMATCH, DIAG_INVALID_TABLE, "check flatbuffer failed");
    return false;
  }
  const OsciResult taken =
      NodeScopesDiagramView::extractFlatbufferData(flatbuffers::GetRoot<fbtypes::ViewChannel>(data->getData()), record);
  refused = taken == ERR_OSCI_TEXT_REFUSED;
  if (taken != OSCI_OK && !refused) {
    sendError(callback, dl::DL_TYPE_MISMATCH, DIAG_EXTRACT_FAILED, extractText);
    return false;
  }
  return true;
}

}  // namespace

void NodeScopesDiagramView::onCreate(const std::string& address, const Variant* data,
                                     const ResponseCallback& callback) {
  fbtypes::osciViewChnnFb record;
  ViewAddress at;
  // The address result is only kept for later: a bad payload and a missing manager are both
  // reported before a bad address.
  const bool named = names(address, at);
  bool refused = false;
  if (!takeView(data, callback, record, "extract flatbuffer failed, Invalid view configuration value", refused))
    return;
  if (!getOsciInstMngIf())
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER,
                     "The oscilloscope provider/instances manager handle is NULL");
  if (!named)
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_FAILED, "osci provider/instance not found in address");
  auto cfg = getOsciInstCfgIf(at.instance);
  if (!cfg) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(at.instance, ": not found "));
  // Done before the create is tried, so the entity step happens even if the view is then refused.
  setEntity(getOsciInstanceIf(at.instance), address);
  // The short circuit keeps a refused text away from the configuration, yet the client gets the
  // same answer as for a view the configuration rejects. With an unknown instance the not-found
  // error above wins over the refused text.
  if (refused || cfg->createViewChannel(at.diagram, record) != OSCI_OK)
    return sendError(callback, dl::DL_FAILED, 0x0C310900, nameText(at.instance, ":create view failed "));
  callback(dl::DL_OK, nullptr);
}

// Follows the order of checks in onCreate, with the view name required as well. The record
// replaces nothing piecemeal: extraction demands all four fields, so a client cannot send just a
// new color.
void NodeScopesDiagramView::onWrite(const std::string& address, const Variant* data,
                                    const ResponseCallback& callback) {
  fbtypes::osciViewChnnFb record;
  ViewAddress at;
  const bool named = names(address, at);
  bool refused = false;
  if (!takeView(data, callback, record, "extract flatbuffer failed, invalid view configuration value", refused))
    return;
  if (!getOsciInstMngIf())
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, "The osci provider/instances manager handle is NULL");
  if (!named)
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_NO_INSTANCE, "instance/diagram name not found in address");
  // The lookup takes the instance and diagram names as input, so it may run only after names() has
  // succeeded.
  if (!ProviderHelper::getViewNameFromAddress(address, at.instance, at.diagram, at.view))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_FAILED, "view not found in address");
  auto cfg = getOsciInstCfgIf(at.instance);
  if (!cfg) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(at.instance, ": not found "));
  setEntity(getOsciInstanceIf(at.instance), address);
  if (refused || cfg->setViewChannel(at.diagram, at.view, record) != OSCI_OK)
    return sendError(callback, dl::DL_FAILED, DIAG_FAILED, nameText(at.instance, ":set view failed "));
  callback(dl::DL_OK, nullptr);
}

void NodeScopesDiagramView::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (!getOsciInstMngIf())
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_FAILED, "osci provider/instance manager null");
  ViewAddress at;
  if (!names(address, at))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_FAILED, "instance/diagram name not found in address");
  if (!ProviderHelper::getViewNameFromAddress(address, at.instance, at.diagram, at.view))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_FAILED, "view not found in address");
  auto cfg = getOsciInstCfgIf(at.instance);
  if (!cfg) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_FAILED, nameText(at.instance, ": not found "));
  fbtypes::osciViewChnnFb record;
  if (cfg->getViewChannel(at.diagram, at.view, record) != OSCI_OK)
    return sendError(callback, dl::DL_FAILED, DIAG_FAILED, nameText(at.instance, ": get view failed "));
  // The lambda holds the local record by reference and must therefore run before onRead returns.
  answerTable(callback, [&](flatbuffers::FlatBufferBuilder& b) { return generateFlatbufferData(b, record); });
}

void NodeScopesDiagramView::onRemove(const std::string& address, const ResponseCallback& callback) {
  if (!getOsciInstMngIf())
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER,
                     "The oscilloscope provider/instance manager handle is NULL");
  ViewAddress at;
  if (!names(address, at))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_FAILED, "instance/diagram name not found in address");
  if (!ProviderHelper::getViewNameFromAddress(address, at.instance, at.diagram, at.view))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_FAILED, "view not found in address");
  auto cfg = getOsciInstCfgIf(at.instance);
  if (!cfg) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(at.instance, ": not found "));
  std::shared_ptr<IOsciDiagramsMng> diagrams;
  std::shared_ptr<IOsciDiagramCfg> diagram;
  std::shared_ptr<IOsciEntityInfo> entity;
  // Each step runs only if the one before gave a usable pointer. A break in the chain merely skips
  // the entity step, and the delete below is still tried and decides the answer. Unlike create and
  // write, this uses the entity of the diagram, not of the instance.
  if (cfg->getDiagramsMng(diagrams) == OSCI_OK && diagrams && diagrams->getDiagramIf(at.diagram, diagram) == OSCI_OK &&
      diagram && diagram->getEntityInfoIf(entity) == OSCI_OK && entity)
    entity->setEntityInfo(address);
  if (cfg->deleteViewChannel(at.diagram, at.view) != OSCI_OK)
    return sendError(callback, dl::DL_FAILED, 0x0C310910, nameText(at.instance, ":delete view failed "));
  callback(dl::DL_OK, nullptr);
}

void NodeScopesDiagramView::onBrowse(const std::string& address, const ResponseCallback& callback) {
  OSCI_TRACE_MSG("osci provider channels onBrowse: %s", address.c_str());
  if (!getOsciInstMngIf())
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_FAILED, "osci provider/instances manager null");
  ViewAddress at;
  if (!names(address, at))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_FAILED, "instance/diagram name not found in address");
  auto cfg = getOsciInstCfgIf(at.instance);
  if (!cfg) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(at.instance, ": not found "));
  Variant value;
  // The list comes without a result code, so browse answers DL_OK whatever the list holds.
  value.setValue(cfg->getDiagramViews(at.diagram));
  callback(dl::DL_OK, &value);
}

// Reduces the concrete address to its wildcard form, so that one comparison tells the views
// collection from a single view, whatever the instance and diagram are called.
void NodeScopesDiagramView::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type = address;
  std::string instance, diagram;
  if (ProviderHelper::getScopeNameFromAddress(address, instance) && instance != "*") {
    const size_t at = type.find(NodeTree.instancesAddr + "/" + instance);
    if (at != std::string::npos) type.replace(at + NodeTree.instancesAddr.size() + 1, instance.size(), 1, '*');
  }
  // Works on the text with the instance already replaced, because the key built from instDiagrams
  // is searched for in that form; swapping the two steps would change what is matched.
  if (ProviderHelper::getDiagramNameFromAddress(type, diagram) && diagram != "*") {
    const std::string key = NodeTree.instDiagrams + "/" + diagram;
    const size_t at = type.find(key);
    if (at != std::string::npos) type.replace(at + NodeTree.instDiagrams.size() + 1, diagram.size(), 1, '*');
  }
  if (type == NodeTree.instViews) {
    // Both branches set both fields, as the member still holds what the previous metadata request
    // left in it.
    m_metaDataInfo.nodeClass = dl::NodeClass_Collection;
    m_metaDataInfo.operations = ProviderHelper::CREATE;
  } else {
    m_metaDataInfo.nodeClass = dl::NodeClass_Resource;
    m_metaDataInfo.operations = ProviderHelper::READ | ProviderHelper::WRITE | ProviderHelper::DELETE;
  }
  ProviderHelper::createMetaData("types/oscilloscope/instances/cfg/diagrams/views", m_metaDataInfo, callback, "");
}

}  // namespace comm::osci
