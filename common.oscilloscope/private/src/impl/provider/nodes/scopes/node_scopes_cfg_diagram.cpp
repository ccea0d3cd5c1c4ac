/*
 * Handles the diagrams of an instance, which clients create, list and remove by name. Create,
 * remove and browse look up the instance's configuration interface and act on it, while read and
 * metadata work from the address. The two static converters translate a diagram together with its
 * views and leave each view to NodeScopesDiagramView.
 */
#include "provider/nodes/scopes/node_common.h"

#include "comm/osci/osci_node_tree.h"

namespace comm::osci {

namespace {
const char* const kManagerNull = "The oscilloscope provider/instances manager handle is NULL";
}

NodeScopesDiagram::NodeScopesDiagram(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  // Null in the third place, where the channel and buffer nodes name a schema file: this node's
  // value is a plain string.
  m_metaDataInfo = {"diagram", "url", nullptr, dl::NodeClass_Resource, 13};
}

flatbuffers::Offset<fbtypes::DiagramCfg> NodeScopesDiagram::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const fbtypes::osciDiagramFb& record) {
  const auto name = builder.CreateString(record.name);
  std::vector<flatbuffers::Offset<fbtypes::ViewChannel>> views;
  views.reserve(record.views.size());
  // Each view becomes a finished table and only its offset is kept. The vector of offsets can be
  // written once all views are done, and the diagram table after that, since the builder does not
  // allow one to be opened inside another.
  for (const auto& view : record.views) views.push_back(NodeScopesDiagramView::generateFlatbufferData(builder, view));
  const auto vector = builder.CreateVector(views);
  return fbtypes::CreateDiagramCfg(builder, name, vector);
}

OsciResult NodeScopesDiagram::extractFlatbufferData(const fbtypes::DiagramCfg* table, fbtypes::osciDiagramFb& record) {
  if (table == nullptr || table->name() == nullptr || table->views() == nullptr) return ERR_OSCI_EXTRACT;
  record.name = table->name()->str();
  // Keeps a reused record from piling up views: with two old views and three in the table, the
  // result is three, not five.
  record.views.clear();
  for (const auto* view : *table->views()) {
    // A fresh record per view, so nothing carries over from the one before. If a view fails, it is
    // not added, but the earlier ones remain in the record, which is therefore usable only after
    // OSCI_OK. An empty list of views is accepted.
    fbtypes::osciViewChnnFb scratch;
    const OsciResult result = NodeScopesDiagramView::extractFlatbufferData(view, scratch);
    if (result != OSCI_OK) return result;
    record.views.push_back(std::move(scratch));
  }
  return OSCI_OK;
}

void NodeScopesDiagram::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (data == nullptr || data->getType() != dl::VariantType::STRING || data->getString() == nullptr)
    return sendError(callback, dl::DL_TYPE_MISMATCH, DIAG_INVALID_TABLE, "type of data not string");
  const std::string diagram = data->getString();
  // The name is checked before any lookup, so an invalid one is reported even when the instance
  // does not exist.
  if (!ProviderHelper::checkObjectName(diagram)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, DIAG_MAIN_REQUEST, 0x0C310802,
                                        "Invalid diagram name: %s", diagram.c_str());
    return;
  }
  if (!getOsciInstMngIf()) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, kManagerNull);
  std::string name;
  if (!ProviderHelper::getScopeNameFromAddress(address, name))
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, "osci instance name null");
  auto cfg = getOsciInstCfgIf(name);
  if (!cfg) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(name, ": not found "));
  setEntity(getOsciInstanceIf(name), address);
  // The default diagram gets an answer of its own, apart from other failed creates. An unknown
  // instance has already been reported by this point.
  if (diagram == DEFAULT_DIAGRAM_NAME)
    return sendError(callback, dl::DL_FAILED, 0x0C310803,
                     std::string("The default diagram ") + diagram + " cannot be created again");
  if (cfg->createDiagram(diagram) != OSCI_OK)
    return sendError(callback, dl::DL_FAILED, 0x0C310805,
                     nameText(name, "create diagram failed with name: ") + diagram);
  callback(dl::DL_OK, nullptr);
}

void NodeScopesDiagram::onRemove(const std::string& address, const ResponseCallback& callback) {
  if (!getOsciInstMngIf()) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, kManagerNull);
  std::string name, diagram;
  // The diagram is looked for only when an instance name was found; either one missing leads to
  // the same answer.
  if (!ProviderHelper::getScopeNameFromAddress(address, name) ||
      !ProviderHelper::getDiagramNameFromAddress(address, diagram))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_FAILED, "instance/diagram name not found in address");
  auto cfg = getOsciInstCfgIf(name);
  if (!cfg) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(name, ": not found "));
  setEntity(getOsciInstanceIf(name), address);
  // The default diagram is not singled out here as it is in onCreate; the result of deleteDiagram
  // alone decides.
  if (cfg->deleteDiagram(diagram) != OSCI_OK)
    return sendError(callback, dl::DL_FAILED, 0x0C310810,
                     nameText(name, ": delete diagram failed:") + diagram);
  callback(dl::DL_OK, nullptr);
}

void NodeScopesDiagram::onBrowse(const std::string& address, const ResponseCallback& callback) {
  if (!getOsciInstMngIf()) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, kManagerNull);
  std::string name;
  if (!ProviderHelper::getScopeNameFromAddress(address, name))
    return sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_NO_INSTANCE, "instance not found in address");
  auto cfg = getOsciInstCfgIf(name);
  if (!cfg) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(name, ": not found "));
  std::vector<std::string> diagrams;
  // A failed listing is reported as an error, so a client does not mistake it for an instance
  // without diagrams.
  if (cfg->getAllDiagrams(diagrams) != OSCI_OK)
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_FAILED, nameText(name, ":browse diagram failed "));
  Variant value;
  value.setValue(diagrams);
  callback(dl::DL_OK, &value);
}

void NodeScopesDiagram::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  std::string diagram;
  // The answer comes from the address alone; neither the manager nor the configuration is asked.
  if (!ProviderHelper::getDiagramNameFromAddress(address, diagram))
    return sendError(callback, dl::DL_INVALID_ADDRESS, 0x0C310802, "diagram not found in address");
  Variant value;
  value.setValue(diagram);
  callback(dl::DL_OK, &value);
}

void NodeScopesDiagram::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type = address;
  std::string instance;
  if (ProviderHelper::getScopeNameFromAddress(address, instance) && instance != "*") {
    const size_t at = type.find(NodeTree.instancesAddr + "/" + instance);
    // The instance name gives way to "*", the same rewriting as in the channel node. The + 1 steps
    // over the slash, so only the name is replaced and the rest of the address stays.
    if (at != std::string::npos) type.replace(at + NodeTree.instancesAddr.size() + 1, instance.size(), 1, '*');
  }
  // Equal only for the collection itself; an address that goes on to a diagram name is longer and
  // takes the other branch.
  if (type == NodeTree.instDiagrams) {
    m_metaDataInfo.nodeClass = dl::NodeClass_Collection;
    m_metaDataInfo.operations = ProviderHelper::CREATE;
  } else {
    m_metaDataInfo.nodeClass = dl::NodeClass_Resource;
    m_metaDataInfo.operations = ProviderHelper::READ | ProviderHelper::DELETE;
  }
  // The type is the plain string, matching onRead, which returns the name and not a DiagramCfg
  // table.
  ProviderHelper::createMetaData("types/datalayer/string", m_metaDataInfo, callback, "");
}

}  // namespace comm::osci
