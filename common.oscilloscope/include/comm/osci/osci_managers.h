/*
 * Keeps the named elements of one configuration in three parallel managers, each a map from name
 * to shared element object. Every manager also holds the instance's state record and a permission
 * table, from which it judges whether an operation fits the current state. Elements leave a
 * manager as shared pointers or as filled property records, so callers work on them without the
 * map's guard. Entity information is not a constructor argument; it is handed over afterwards
 * through setEntityInfoIf().
 */
#pragma once
// Element managers of one configuration: channels, diagrams, views. Each map
// has its own guard, held only for the map itself: never while the state
// record, the permission table, Dia or an element is called.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "comm/osci/osci_elements.h"

namespace comm::osci {

// A forward declaration is enough while the pool is only held through std::shared_ptr; code that
// creates or calls the pool needs its full definition.
class OsciChannelPool;

class IOsciChannelsMng {
 public:
  virtual ~IOsciChannelsMng() = default;
  // The list is a copy of one moment. A name in it can be deleted before the caller uses it, so a
  // getChannelProp() that follows must still have its result checked.
  virtual std::vector<std::string> getChannels() = 0;
  virtual OsciResult createChannel(std::string name, fbtypes::osciChannelFb& record) = 0;
  // The name is a non-const reference, so this overload needs a named string: createChannel("a")
  // does not compile, because a temporary cannot bind to it.
  virtual OsciResult createChannel(std::string& name) = 0;
  virtual OsciResult deleteChannel(std::string name) = 0;
  virtual OsciResult deleteAllChannels() = 0;
  virtual OsciResult getChannelProp(std::string name, fbtypes::osciChannelFb& out) = 0;
  virtual OsciResult getChannelIf(std::string name, std::shared_ptr<IOsciChannelCfg>& out) = 0;
  // The shared pointers keep the elements alive after deleteChannel() or deleteAllChannels();
  // holding one does not prove that the channel is still registered.
  virtual void getAllChannelsIf(std::vector<std::shared_ptr<IOsciChannelCfg>>& out) = 0;
  virtual OsciResult setChannelProps(std::string name, fbtypes::osciChannelFb record) = 0;
  virtual void getAllChannelsProps(std::vector<fbtypes::osciChannelFb>& out) = 0;
  virtual bool isChannelNameValid(const std::string& name) = 0;
  virtual bool isChannelExisted(std::string name) = 0;
  virtual void setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) = 0;
};

class OsciChannelsMng : public IOsciChannelsMng {
 public:
  OsciChannelsMng(std::shared_ptr<IOsciStateMachine> stateRecord, std::shared_ptr<OsciChannelPool> pool);
  std::vector<std::string> getChannels() override;
  OsciResult createChannel(std::string name, fbtypes::osciChannelFb& record) override;
  OsciResult createChannel(std::string& name) override;
  OsciResult deleteChannel(std::string name) override;
  OsciResult deleteAllChannels() override;
  OsciResult getChannelProp(std::string name, fbtypes::osciChannelFb& out) override;
  OsciResult getChannelIf(std::string name, std::shared_ptr<IOsciChannelCfg>& out) override;
  void getAllChannelsIf(std::vector<std::shared_ptr<IOsciChannelCfg>>& out) override;
  OsciResult setChannelProps(std::string name, fbtypes::osciChannelFb record) override;
  void getAllChannelsProps(std::vector<fbtypes::osciChannelFb>& out) override;
  // Accepts every name whatever its content; the cast only marks the parameter as unused. The rule
  // for object names is OsciCfgNameCheck::isObjNameValid(), a separate check.
  bool isChannelNameValid(const std::string& name) override { (void)name; return true; }
  bool isChannelExisted(std::string name) override;
  void setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) override;
  // Only the kind of operation is passed in, so the state to judge it by has to come from
  // m_osciStateMachine and the rule from m_osciCfgOpCheck. The answer is an OsciResult, whereas
  // the diagram and view managers answer the same question with a bool: the calls are not
  // interchangeable.
  OsciResult cfgOpPermissionCheck(OsciOpTypeEnum kind);

 private:
  // Hands out a reference of the caller's own, so the object can be called with m_mutex released
  // even if setEntityInfoIf() replaces the member meanwhile. The pointer can be null until that
  // setter has run.
  [[gnu::visibility("hidden")]] std::shared_ptr<IOsciEntityInfo> entity();
  // Takes a finished element, so its construction stays outside the map's guard.
  [[gnu::visibility("hidden")]]
  OsciResult create(const std::string& name, std::shared_ptr<IOsciChannelCfg> cfg, bool setConfigured);
  [[gnu::visibility("hidden")]] size_t size();

  // Not recursive: a method that holds it must not call another one that locks it, such as a
  // lookup during an insertion, or the thread blocks itself.
  std::mutex m_mutex;
  // Walked in the map's own order, which carries no meaning.
  std::unordered_map<std::string, std::shared_ptr<IOsciChannelCfg>> m_map;
  std::vector<std::string> m_names;
  std::shared_ptr<IOsciStateMachine> m_osciStateMachine;
  std::shared_ptr<OsciCfgOpCheck> m_osciCfgOpCheck;
  std::shared_ptr<IOsciEntityInfo> m_entityInfoIf;
  std::shared_ptr<OsciChannelPool> m_osciChannelPool;
};

// Follows the channel interface with two differences a caller must handle: getAllDiagramsProps()
// reports a result instead of returning nothing, and the entity information can be read back.
class IOsciDiagramsMng {
 public:
  virtual ~IOsciDiagramsMng() = default;
  virtual std::vector<std::string> getDiagrams() = 0;
  virtual OsciResult createDiagram(std::string name) = 0;
  virtual OsciResult deleteDiagram(std::string name) = 0;
  virtual OsciResult deleteAllDiagrams() = 0;
  virtual OsciResult getDiagramProp(std::string& name, fbtypes::osciDiagramFb& out) = 0;
  virtual OsciResult getAllDiagramsProps(std::vector<fbtypes::osciDiagramFb>& out) = 0;
  virtual OsciResult getDiagramIf(std::string name, std::shared_ptr<IOsciDiagramCfg>& out) = 0;
  virtual bool isDiagramNameValid(const std::string& name) = 0;
  virtual void setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) = 0;
  virtual OsciResult getEntityInfoIf(std::shared_ptr<IOsciEntityInfo>& out) = 0;
};

class OsciDiagramsMng : public IOsciDiagramsMng {
 public:
  explicit OsciDiagramsMng(std::shared_ptr<IOsciStateMachine> stateRecord);
  std::vector<std::string> getDiagrams() override;
  OsciResult createDiagram(std::string name) override;
  OsciResult deleteDiagram(std::string name) override;
  OsciResult deleteAllDiagrams() override;
  OsciResult getDiagramProp(std::string& name, fbtypes::osciDiagramFb& out) override;
  OsciResult getAllDiagramsProps(std::vector<fbtypes::osciDiagramFb>& out) override;
  OsciResult getDiagramIf(std::string name, std::shared_ptr<IOsciDiagramCfg>& out) override;
  bool isDiagramNameValid(const std::string& name) override { (void)name; return true; }
  void setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) override;
  OsciResult getEntityInfoIf(std::shared_ptr<IOsciEntityInfo>& out) override;
  bool isDiagramExist(std::string name);
  // The state can change as soon as this returns, so the answer describes the moment of the check
  // and reserves nothing for the operation that follows.
  bool cfgOpPermissionCheck(OsciOpTypeEnum kind);

 private:
  [[gnu::visibility("hidden")]] std::shared_ptr<IOsciEntityInfo> entity();
  std::mutex m_mutex;
  // Walked in the map's own order, which carries no meaning.
  std::unordered_map<std::string, std::shared_ptr<IOsciDiagramCfg>> m_map;
  std::vector<std::string> m_names;
  std::shared_ptr<IOsciStateMachine> m_osciStateMachine;
  std::shared_ptr<OsciCfgOpCheck> m_osciCfgOpCheck;
  std::shared_ptr<IOsciEntityInfo> m_entityInfoIf;
  const std::string m_defaultDiagName = DEFAULT_DIAGRAM_NAME;
};

// The interface it implements comes in through the include above, unlike those of channels and
// diagrams; a new virtual method for views has to be added there first.
class OsciViewsMng : public IOsciViewsMng {
 public:
  explicit OsciViewsMng(std::shared_ptr<IOsciStateMachine> stateRecord);
  std::vector<std::string> getViews() override;
  OsciResult createView(std::string name) override;
  // No separate name is passed, so the view's name has to come from the record itself, whereas
  // createChannel() takes name and record side by side.
  OsciResult createView(fbtypes::osciViewChnnFb record) override;
  OsciResult deleteView(std::string name) override;
  OsciResult deleteAllViews() override;
  OsciResult getViewProp(std::string name, fbtypes::osciViewChnnFb& out) override;
  void getAllViewsProps(std::vector<fbtypes::osciViewChnnFb>& out) override;
  OsciResult getViewIf(std::string name, std::shared_ptr<IOsciViewChannel>& out) override;
  OsciResult setViewProp(std::string& name, fbtypes::osciViewChnnFb& record) override;
  bool isViewNameValid(const std::string& name) override { (void)name; return true; }
  bool isViewExisted(std::string name) override;
  void setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) override;
  bool cfgOpPermissionCheck(OsciOpTypeEnum kind);

 private:
  // The record is a pointer so that it can be absent: null stands for a creation from the name
  // alone. It is borrowed for the call and not owned.
  [[gnu::visibility("hidden")]] OsciResult create(const std::string& name, const fbtypes::osciViewChnnFb* record);
  [[gnu::visibility("hidden")]] std::shared_ptr<IOsciEntityInfo> entity();
  std::mutex m_mutex;
  // Walked in the map's own order, which carries no meaning.
  std::unordered_map<std::string, std::shared_ptr<IOsciViewChannel>> m_map;
  std::vector<std::string> m_names;
  std::shared_ptr<IOsciStateMachine> m_osciStateMachine;
  std::shared_ptr<OsciCfgOpCheck> m_osciCfgOpCheck;
  std::shared_ptr<IOsciEntityInfo> m_entityInfoIf;
};

}  // namespace comm::osci
