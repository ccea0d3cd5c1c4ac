/*
 * Manages two levels of the display configuration: named diagrams, of which there are at most two
 * with a default one among them, and the view channels shown in them. Both managers ask the
 * operation table, with the current state, before they create or delete, but unlike the channel
 * manager they do not move the state. Each guards its map with its own mutex and reports diagnoses
 * only after releasing it. Diagram properties are put together by going from the diagram object to
 * its view manager.
 */
#include "comm/osci/osci_managers.h"

namespace comm::osci {

using Guard = std::lock_guard<std::mutex>;

OsciDiagramsMng::OsciDiagramsMng(std::shared_ptr<IOsciStateMachine> stateRecord)
    : m_osciStateMachine(std::move(stateRecord)), m_osciCfgOpCheck(std::make_shared<OsciCfgOpCheck>()) {
  // Entered directly, not through createDiagram(), which would fail as long as no entity
  // information is set. The default diagram counts towards the limit of two, so one more can be
  // created.
  m_map.emplace(m_defaultDiagName, std::make_shared<OsciDiagramCfg>(m_defaultDiagName, m_osciStateMachine));
}

std::shared_ptr<IOsciEntityInfo> OsciDiagramsMng::entity() {
  Guard lock(m_mutex);
  return m_entityInfoIf;
}

void OsciDiagramsMng::setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) {
  Guard lock(m_mutex);
  m_entityInfoIf = std::move(info);
}

OsciResult OsciDiagramsMng::getEntityInfoIf(std::shared_ptr<IOsciEntityInfo>& out) {
  Guard lock(m_mutex);
  // A missing entity is reported as an error and out stays untouched, so OSCI_OK comes only with a
  // usable pointer.
  if (!m_entityInfoIf) return ERR_OSCI_NULLPTR;
  out = m_entityInfoIf;
  return OSCI_OK;
}

bool OsciDiagramsMng::cfgOpPermissionCheck(OsciOpTypeEnum kind) {
  // Without a state machine the answer is the same as a refusal; callers cannot tell the two
  // apart.
  if (!m_osciStateMachine || !m_osciCfgOpCheck) return false;
  return m_osciCfgOpCheck->isOpAllowed(kind, m_osciStateMachine->getOPstate());
}

std::vector<std::string> OsciDiagramsMng::getDiagrams() {
  Guard lock(m_mutex);
  // Rebuilt on each call and returned as a copy, so a caller such as deleteAllDiagrams() can loop
  // over the names while entries leave the map.
  m_names.clear();
  for (const auto& entry : m_map) m_names.push_back(entry.first);
  return m_names;
}

bool OsciDiagramsMng::isDiagramExist(std::string name) {
  Guard lock(m_mutex);
  return m_map.count(name) > 0;
}

OsciResult OsciDiagramsMng::createDiagram(std::string name) {
  const auto info = entity();
  if (!info) return ERR_OSCI_NULLPTR;
  if (!cfgOpPermissionCheck(OSCI_OP_CREATE)) {
    OSCI_DIAG(0x100F0007, 0x0C310801, entityText(info), "Can not create diagram in current state");
    return ERR_CONFIG_ACCESS_REFUSED;
  }
  if (!OsciCfgNameCheck::isObjNameValid(name)) {
    OSCI_DIAG(0x100F0007, 0x0C310802, entityText(info), "Diagram name %s should be modified to following naming rules",
              name.c_str());
    return ERR_DIAGRAM_NAME_INVALID;
  }
  // Built before the lock is taken, so the constructor does not run under m_mutex. The object is
  // dropped again if the map turns out to be full or the name taken.
  auto diagram = std::make_shared<OsciDiagramCfg>(name, m_osciStateMachine);
  // Decided under the lock and reported after it, so that no diagnosis is sent while m_mutex is
  // held.
  enum { created, full, exists } outcome = created;
  {
    Guard lock(m_mutex);
    // The limit is tested before the name. With two diagrams present, creating one of them again
    // gives ERR_OSCI_FAILED; with only the default present, its name gives ERR_DIAGRAM_EXISTS.
    if (m_map.size() >= 2) {
      outcome = full;
    } else if (m_map.count(name) > 0) {
      outcome = exists;
    } else {
      m_map.emplace(name, diagram);
    }
  }
  if (outcome == full) {
    OSCI_DIAG(0x100F0007, 0x0C310804, entityText(info), "Only two diagrams are allowed to be created!!");
    return ERR_OSCI_FAILED;
  }
  if (outcome == exists) {
    OSCI_DIAG(0x100F0007, 0x0C310803, entityText(info), "Diagram name is %s", name.c_str());
    return ERR_DIAGRAM_EXISTS;
  }
  return OSCI_OK;
}

OsciResult OsciDiagramsMng::deleteDiagram(std::string name) {
  const auto info = entity();
  if (!info) return ERR_OSCI_NULLPTR;
  if (!cfgOpPermissionCheck(OSCI_OP_DELETE)) {
    OSCI_DIAG(0x100F000E, 0x0C310811, entityText(info), "Can not delete diagram in current state");
    return ERR_CONFIG_ACCESS_REFUSED;
  }
  std::shared_ptr<IOsciDiagramCfg> diagram;
  if (getDiagramIf(name, diagram) != OSCI_OK) {
    OSCI_DIAG(0x100F000E, 0x0C310812, entityText(info), "Diagram name is %s", name.c_str());
    return ERR_DIAGRAM_NOT_EXIST;
  }
  diagram->deleteAllViewchans();
  // The default diagram keeps its entry, so the map never becomes empty and its name can always be
  // found.
  if (name == m_defaultDiagName) {
    OSCI_DIAG(0x100F000E, 0x0C310813, entityText(info), "The default diagram can not be deleted!");
    return ERR_OSCI_FAILED;
  }
  // Taken only here because getDiagramIf() locks the same mutex. If another thread has removed the
  // entry in between, the erase does nothing and the call still succeeds.
  Guard lock(m_mutex);
  m_map.erase(name);
  return OSCI_OK;
}

OsciResult OsciDiagramsMng::deleteAllDiagrams() {
  if (!cfgOpPermissionCheck(OSCI_OP_DELETE)) {
    const auto info = entity();
    if (!info) return ERR_OSCI_NULLPTR;
    OSCI_DIAG(0x100F000E, 0x0C310811, entityText(info), "Can not delete all diagrams in current state");
    return ERR_CONFIG_ACCESS_REFUSED;
  }
  for (const auto& name : getDiagrams()) {
    // The default diagram is only emptied of its view channels; deleteDiagram() would report that
    // it cannot be deleted.
    if (name == m_defaultDiagName) {
      std::shared_ptr<IOsciDiagramCfg> diagram;
      if (getDiagramIf(name, diagram) == OSCI_OK) diagram->deleteAllViewchans();
    } else {
      deleteDiagram(name);
    }
  }
  return OSCI_OK;
}

// Shares the stored object, which stays alive for the caller even after its entry is erased; out
// is written only on success.
OsciResult OsciDiagramsMng::getDiagramIf(std::string name, std::shared_ptr<IOsciDiagramCfg>& out) {
  Guard lock(m_mutex);
  auto it = m_map.find(name);
  if (it == m_map.end()) return ERR_DIAGRAM_NOT_EXIST;
  out = it->second;
  return OSCI_OK;
}

OsciResult OsciDiagramsMng::getDiagramProp(std::string& name, fbtypes::osciDiagramFb& out) {
  std::shared_ptr<IOsciDiagramCfg> diagram;
  if (getDiagramIf(name, diagram) != OSCI_OK) return ERR_DIAGRAM_NOT_EXIST;
  out.name = diagram->getDiagName();
  std::shared_ptr<IOsciViewsMng> views;
  diagram->getDiagViewsMng(views);
  // The pointer started out empty, so this catches a diagram that supplied no view manager. The
  // name in out is already filled by then.
  if (!views) return ERR_OSCI_NULLPTR;
  views->getAllViewsProps(out.views);
  return OSCI_OK;
}

OsciResult OsciDiagramsMng::getAllDiagramsProps(std::vector<fbtypes::osciDiagramFb>& out) {
  out.clear();
  // Each name is copied because getDiagramProp() takes a reference that is not const.
  for (auto name : getDiagrams()) {
    fbtypes::osciDiagramFb record;
    const OsciResult result = getDiagramProp(name, record);
    // All or nothing: one failing diagram empties the list. This also happens if a diagram is
    // deleted by another thread after getDiagrams() has listed it.
    if (result != OSCI_OK) {
      out.clear();
      return result;
    }
    out.push_back(std::move(record));
  }
  return OSCI_OK;
}

OsciViewsMng::OsciViewsMng(std::shared_ptr<IOsciStateMachine> stateRecord)
    : m_osciStateMachine(std::move(stateRecord)), m_osciCfgOpCheck(std::make_shared<OsciCfgOpCheck>()) {}

std::shared_ptr<IOsciEntityInfo> OsciViewsMng::entity() {
  Guard lock(m_mutex);
  return m_entityInfoIf;
}

void OsciViewsMng::setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) {
  Guard lock(m_mutex);
  m_entityInfoIf = std::move(info);
}

bool OsciViewsMng::cfgOpPermissionCheck(OsciOpTypeEnum kind) {
  if (!m_osciStateMachine || !m_osciCfgOpCheck) return false;
  return m_osciCfgOpCheck->isOpAllowed(kind, m_osciStateMachine->getOPstate());
}

std::vector<std::string> OsciViewsMng::getViews() {
  Guard lock(m_mutex);
  m_names.clear();
  for (const auto& entry : m_map) m_names.push_back(entry.first);
  return m_names;
}

bool OsciViewsMng::isViewExisted(std::string name) {
  Guard lock(m_mutex);
  return m_map.count(name) > 0;
}

// Serves both createView() forms; a null record means that only a name is known, and the new view
// keeps the values it was constructed with.
OsciResult OsciViewsMng::create(const std::string& name, const fbtypes::osciViewChnnFb* record) {
  const auto info = entity();
  if (!info) return ERR_OSCI_NULLPTR;
  if (!cfgOpPermissionCheck(OSCI_OP_CREATE)) {
    OSCI_DIAG(0x100F0008, 0x0C310901, entityText(info), "Can not create view channel in current state");
    return ERR_CONFIG_ACCESS_REFUSED;
  }
  // With a record, a name that contains one of these markers skips the naming rules. "x/S-0-1" is
  // accepted that way, but refused without a record because of the slash.
  const bool driveSignal =
      record != nullptr && (name.find("S-0-") != std::string::npos || name.find("P-0-") != std::string::npos);
  // The check takes a reference that is not const, so it needs a copy of the name.
  std::string checked = name;
  if (!driveSignal && !OsciCfgNameCheck::isObjNameValid(checked)) {
    OSCI_DIAG(0x100F0008, 0x0C310902, entityText(info), "View channel name is '%s'", name.c_str());
    return ERR_VIEW_NAME_INVALID;
  }
  auto view = std::make_shared<OsciViewChannel>(name);
  // Filled in before the view enters the map, so other threads never find it there half set.
  if (record != nullptr) {
    view->setColor(record->color);
    view->setVisible(record->visible);
    view->setConnType(record->connectionType);
  }
  bool exists = false;
  {
    Guard lock(m_mutex);
    // Finding and inserting share one lock; of two threads creating the same name, one gets
    // ERR_VIEW_EXISTS.
    exists = m_map.count(name) > 0;
    if (!exists) {
      m_map.emplace(name, view);
    }
  }
  if (exists) {
    OSCI_DIAG(0x100F0008, 0x0C310903, entityText(info), "View channel name is '%s'", name.c_str());
    return ERR_VIEW_EXISTS;
  }
  return OSCI_OK;
}

OsciResult OsciViewsMng::createView(std::string name) { return create(name, nullptr); }
// The record's source serves as the view's name and map key. The pointer to the parameter is valid
// only during the call, which is enough since create() copies the fields.
OsciResult OsciViewsMng::createView(fbtypes::osciViewChnnFb record) { return create(record.source, &record); }

OsciResult OsciViewsMng::deleteView(std::string name) {
  const auto info = entity();
  if (!info) return ERR_OSCI_NULLPTR;
  if (!cfgOpPermissionCheck(OSCI_OP_DELETE)) {
    OSCI_DIAG(0x100F000F, 0x0C310911, entityText(info), "Can not delete view channel in current state");
    return ERR_CONFIG_ACCESS_REFUSED;
  }
  bool found = false;
  {
    Guard lock(m_mutex);
    // The erase itself tells whether the view existed, so no separate lookup is needed. Unlike
    // with channels, removing the last view leaves the operating state as it is.
    found = m_map.erase(name) > 0;
  }
  if (!found) {
    OSCI_DIAG(0x100F000F, 0x0C310912, entityText(info), "View channel name is '%s'", name.c_str());
    return ERR_VIEW_NOT_EXIST;
  }
  return OSCI_OK;
}

OsciResult OsciViewsMng::deleteAllViews() {
  if (!cfgOpPermissionCheck(OSCI_OP_DELETE)) {
    // Entity information matters only for the diagnosis, so a permitted call clears the map
    // without it.
    const auto info = entity();
    if (!info) return ERR_OSCI_NULLPTR;
    OSCI_DIAG(0x100F000F, 0x0C310911, entityText(info), "Can not delete view channel in current state");
    return ERR_CONFIG_ACCESS_REFUSED;
  }
  Guard lock(m_mutex);
  // An empty map is fine too. Views still held through a shared pointer live on outside the map.
  m_map.clear();
  return OSCI_OK;
}

OsciResult OsciViewsMng::getViewIf(std::string name, std::shared_ptr<IOsciViewChannel>& out) {
  Guard lock(m_mutex);
  auto it = m_map.find(name);
  if (it == m_map.end()) return ERR_VIEW_NOT_EXIST;
  out = it->second;
  return OSCI_OK;
}

OsciResult OsciViewsMng::getViewProp(std::string name, fbtypes::osciViewChnnFb& out) {
  std::shared_ptr<IOsciViewChannel> view;
  if (getViewIf(name, view) != OSCI_OK) return ERR_VIEW_NOT_EXIST;
  // Reports the key that was asked for, whereas getAllViewsProps() takes the source from the view
  // object.
  out.source = name;
  out.color = view->getColor();
  out.visible = view->getVisible();
  out.connectionType = view->getConnType();
  return OSCI_OK;
}

void OsciViewsMng::getAllViewsProps(std::vector<fbtypes::osciViewChnnFb>& out) {
  out.clear();
  std::vector<std::shared_ptr<IOsciViewChannel>> views;
  {
    // The lock covers only the copying of the pointers; the views are read after it, so their
    // getters never run under m_mutex.
    Guard lock(m_mutex);
    for (const auto& entry : m_map) views.push_back(entry.second);
  }
  for (auto& view : views) {
    fbtypes::osciViewChnnFb record;
    record.source = view->getSource();
    record.color = view->getColor();
    record.visible = view->getVisible();
    record.connectionType = view->getConnType();
    out.push_back(std::move(record));
  }
}

OsciResult OsciViewsMng::setViewProp(std::string& name, fbtypes::osciViewChnnFb& record) {
  if (!cfgOpPermissionCheck(OSCI_OP_DELETE)) return ERR_CONFIG_ACCESS_REFUSED;
  std::shared_ptr<IOsciViewChannel> view;
  if (getViewIf(name, view) != OSCI_OK) return ERR_VIEW_NOT_EXIST;
  // Changes the stored view in place, so whoever holds its pointer sees the new values. The
  // record's source is not used: a view keeps its name.
  view->setColor(record.color);
  view->setConnType(record.connectionType);
  view->setVisible(record.visible);
  return OSCI_OK;
}

}  // namespace comm::osci
