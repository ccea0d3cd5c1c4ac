/*
 * Gives access to the settings of one instance and declares the class that holds them. A
 * configuration joins a buffer, a trigger, a signal kind and the managers of diagrams and
 * channels. Callers reach these parts in two ways: they take or replace the shared object itself,
 * as with getTriggerIf and setTriggerIf, or they move a whole fbtypes record, as with
 * getTriggerProp and setTriggerProp. The implementation is built from a name, a state record and a
 * channel pool, and keeps its parts as shared pointers behind one mutex.
 */
#pragma once
// The configuration of one instance: its elements and managers, state
// checks of every change, whole records, limits and the validation before
// a start.

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "comm/osci/osci_managers.h"

namespace comm::osci {

// Naming the class is enough here, as this header only passes and stores the pool in a shared_ptr.
// Code that calls the pool must include its header.
class OsciChannelPool;

// Holders work through this interface, so the order of its virtual methods is part of the contract
// with modules built separately. Add a new one at the end: one put in between shifts the slots
// after it, and a caller built earlier would then reach the wrong method.
class IOsciConfig {
 public:
  virtual ~IOsciConfig() = default;
  virtual std::string getCfgName() = 0;
  // The caller becomes a co-owner of the object that out receives. It stays alive for that caller
  // even if setTriggerIf puts another trigger in place meanwhile, but the caller then still holds
  // the earlier one and has to ask again to see the new one.
  virtual OsciResult getTriggerIf(std::shared_ptr<IOsciTriggerCfg>& out) = 0;
  virtual OsciResult setTriggerIf(std::shared_ptr<IOsciTriggerCfg> trigger) = 0;
  virtual OsciResult getBuffCfgIf(std::shared_ptr<IOsciBufferCfg>& out) = 0;
  virtual OsciResult setBuffCfgIf(std::shared_ptr<IOsciBufferCfg> buffer) = 0;
  virtual OsciResult setDiagramsMng(std::shared_ptr<IOsciDiagramsMng> manager) = 0;
  virtual OsciResult getDiagramsMng(std::shared_ptr<IOsciDiagramsMng>& out) = 0;
  virtual OsciResult getAllDiagrams(std::vector<std::string>& out) = 0;
  virtual OsciResult createDiagram(std::string name) = 0;
  virtual OsciResult deleteDiagram(std::string name) = 0;
  virtual OsciResult getDiagramProp(std::string name, fbtypes::osciDiagramFb& out) = 0;
  // The list is the whole answer here. Unlike getAllDiagrams there is no OsciResult, so an empty
  // list cannot tell the caller why it is empty.
  virtual std::vector<std::string> getDiagramViews(std::string diagram) = 0;
  virtual OsciResult deleteViewChannel(std::string diagram, std::string view) = 0;
  // The record is a non-const reference, so the caller needs a named object and cannot count on
  // finding it unchanged after the call. The other methods that take a record to store have the
  // same form.
  virtual OsciResult createViewChannel(std::string diagram, fbtypes::osciViewChnnFb& record) = 0;
  virtual OsciResult setViewChannel(std::string diagram, std::string view, fbtypes::osciViewChnnFb& record) = 0;
  virtual OsciResult getViewChannel(std::string diagram, std::string view, fbtypes::osciViewChnnFb& out) = 0;
  virtual OsciResult getChannelsMng(std::shared_ptr<IOsciChannelsMng>& out) = 0;
  virtual OsciResult setChannelsMng(std::shared_ptr<IOsciChannelsMng> manager) = 0;
  virtual OsciResult getAllChannels(std::vector<std::string>& out) = 0;
  virtual OsciResult getAllChannelsIf(std::vector<std::shared_ptr<IOsciChannelCfg>>& out) = 0;
  virtual OsciResult createChannel(std::string name, fbtypes::osciChannelFb& record) = 0;
  virtual OsciResult setChannelProp(std::string name, fbtypes::osciChannelFb& record) = 0;
  virtual OsciResult getChannelProp(std::string name, fbtypes::osciChannelFb& out) = 0;
  virtual OsciResult deleteChannel(std::string name) = 0;
  virtual OsciResult deleteAllChannels() = 0;
  virtual OsciResult deleteAllChannelsRuntime() = 0;
  virtual OsciResult setTriggerProp(fbtypes::osciTriggerFb& record) = 0;
  virtual OsciResult getTriggerProp(fbtypes::osciTriggerFb& out) = 0;
  virtual OsciResult setBuffCfgProp(fbtypes::osciBufferFb& record) = 0;
  virtual OsciResult getBuffCfgProp(fbtypes::osciBufferFb& out) = 0;
  virtual OsciResult getConfigProps(fbtypes::osciConfigFb& out) = 0;
  virtual OsciResult setConfigProps(fbtypes::osciConfigFb& record) = 0;
  // The answer is a bare yes or no, so a caller that must report a reason cannot get it from the
  // return value.
  virtual bool isConfigValid() = 0;
  // The channels now in the pool, by name: a copy, as a load on another
  // thread may empty the map; callers add through addChannsBuffMap.
  virtual std::unordered_map<std::string, std::shared_ptr<IOsciChannelCfg>> getChannsBuffMap() = 0;
  // The map is returned by value but its entries are shared pointers. Adding or erasing entries
  // affects the caller's map alone, while a setter called on an entry changes the channel for each
  // holder of that pointer.
  virtual std::unordered_map<std::string, std::shared_ptr<IOsciChannelCfg>> getAllChannelsMap() = 0;
  virtual void setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) = 0;
  virtual OsciResult getCfgLimitation(ConfigLimitation& limits) = 0;
  virtual OsciResult isTrigLevelValid(const std::string& level) = 0;
  virtual OsciResult setSignalType(const std::string& kind) = 0;
  virtual std::string getSignalType() = 0;
  virtual OsciResult getSignalTypeIf(std::shared_ptr<IOsciSignalType>& out) = 0;
  virtual OsciResult setSignalTypeIf(std::shared_ptr<IOsciSignalType> kind) = 0;
  virtual bool isDecimal(const std::string& text) = 0;
  virtual bool isBinary(const std::string& text) = 0;
  virtual bool isHex(const std::string& text) = 0;
  // Last, so the slots above keep their places.
  virtual void addChannsBuffMap(const std::string& name, std::shared_ptr<IOsciChannelCfg> cfg) = 0;
};

// The mutex and the const members rule out copying and assignment, so a configuration is passed on
// by shared pointer.
class OsciConfig : public IOsciConfig {
 public:
  OsciConfig(const std::string& name, std::shared_ptr<IOsciStateMachine> stateRecord,
             std::shared_ptr<OsciChannelPool> pool);
  // Needs no lock, because m_cfgName is const and keeps its value from construction on.
  std::string getCfgName() override { return m_cfgName; }
  OsciResult getTriggerIf(std::shared_ptr<IOsciTriggerCfg>& out) override;
  OsciResult setTriggerIf(std::shared_ptr<IOsciTriggerCfg> trigger) override;
  OsciResult getBuffCfgIf(std::shared_ptr<IOsciBufferCfg>& out) override;
  OsciResult setBuffCfgIf(std::shared_ptr<IOsciBufferCfg> buffer) override;
  OsciResult setDiagramsMng(std::shared_ptr<IOsciDiagramsMng> manager) override;
  OsciResult getDiagramsMng(std::shared_ptr<IOsciDiagramsMng>& out) override;
  OsciResult getAllDiagrams(std::vector<std::string>& out) override;
  OsciResult createDiagram(std::string name) override;
  OsciResult deleteDiagram(std::string name) override;
  OsciResult getDiagramProp(std::string name, fbtypes::osciDiagramFb& out) override;
  std::vector<std::string> getDiagramViews(std::string diagram) override;
  OsciResult deleteViewChannel(std::string diagram, std::string view) override;
  OsciResult createViewChannel(std::string diagram, fbtypes::osciViewChnnFb& record) override;
  OsciResult setViewChannel(std::string diagram, std::string view, fbtypes::osciViewChnnFb& record) override;
  OsciResult getViewChannel(std::string diagram, std::string view, fbtypes::osciViewChnnFb& out) override;
  OsciResult getChannelsMng(std::shared_ptr<IOsciChannelsMng>& out) override;
  OsciResult setChannelsMng(std::shared_ptr<IOsciChannelsMng> manager) override;
  OsciResult getAllChannels(std::vector<std::string>& out) override;
  OsciResult getAllChannelsIf(std::vector<std::shared_ptr<IOsciChannelCfg>>& out) override;
  OsciResult createChannel(std::string name, fbtypes::osciChannelFb& record) override;
  // This overload is not in IOsciConfig. A holder of the interface has to use the form with a
  // record; this one is reached through an OsciConfig.
  OsciResult createChannel(std::string name);
  OsciResult setChannelProp(std::string name, fbtypes::osciChannelFb& record) override;
  OsciResult getChannelProp(std::string name, fbtypes::osciChannelFb& out) override;
  OsciResult deleteChannel(std::string name) override;
  OsciResult deleteAllChannels() override;
  OsciResult deleteAllChannelsRuntime() override;
  OsciResult setTriggerProp(fbtypes::osciTriggerFb& record) override;
  OsciResult getTriggerProp(fbtypes::osciTriggerFb& out) override;
  OsciResult setBuffCfgProp(fbtypes::osciBufferFb& record) override;
  OsciResult getBuffCfgProp(fbtypes::osciBufferFb& out) override;
  OsciResult getConfigProps(fbtypes::osciConfigFb& out) override;
  OsciResult setConfigProps(fbtypes::osciConfigFb& record) override;
  bool isConfigValid() override;
  std::unordered_map<std::string, std::shared_ptr<IOsciChannelCfg>> getChannsBuffMap() override;
  // Hidden visibility keeps the symbol out of the library's exports. Since the method is virtual,
  // other modules can still call it through the interface, but not by linking to it directly.
  [[gnu::visibility("hidden")]] void addChannsBuffMap(const std::string& name, std::shared_ptr<IOsciChannelCfg> cfg) override;
  std::unordered_map<std::string, std::shared_ptr<IOsciChannelCfg>> getAllChannelsMap() override;
  void setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) override;
  OsciResult getCfgLimitation(ConfigLimitation& limits) override;
  OsciResult isTrigLevelValid(const std::string& level) override;
  OsciResult setSignalType(const std::string& kind) override;
  std::string getSignalType() override;
  OsciResult getSignalTypeIf(std::shared_ptr<IOsciSignalType>& out) override;
  OsciResult setSignalTypeIf(std::shared_ptr<IOsciSignalType> kind) override;
  bool isDecimal(const std::string& text) override;
  bool isBinary(const std::string& text) override;
  bool isHex(const std::string& text) override;
  bool setCfgVarType(comm::datalayer::VariantType) { return true; }
  bool cvt2DatalayerFmt(const comm::datalayer::Variant&) { return true; }

 private:
  // Returned by value, so a check can go through several limits on its own copy without holding
  // m_mutex.
  [[gnu::visibility("hidden")]] ConfigLimitation getLimitation();
  void init();
  bool cfgOpPermissionCheck(OsciOpTypeEnum kind);
  bool cfgTirgSourceCheck(const std::string& name);
  std::shared_ptr<IOsciChannelCfg> getChannelIf(const std::string& name);
  // Returning the shared pointer by value keeps the record alive for the caller while
  // setEntityInfoIf installs another. This fits the rule below: take a copy of the member, let go
  // of the mutex, then call the copy.
  [[gnu::visibility("hidden")]] std::shared_ptr<IOsciEntityInfo> entity();

  // Guards the members below; never held across calls to them.
  std::mutex m_mutex;
  // Being const, the name has to be set in the constructor's initializer list.
  const std::string m_cfgName;
  ConfigLimitation m_cfgLimitation;
  const std::string m_callableName = "oscilloscope";
  std::shared_ptr<IOsciStateMachine> m_osciStateMachine;
  std::shared_ptr<OsciChannelPool> m_osciChannelPool;
  // This pointer and the ones below start out null unless the constructor's initializer list sets
  // them, so they need a value before they are used.
  std::shared_ptr<IOsciBufferCfg> m_osciBufferCfg;
  std::shared_ptr<IOsciTriggerCfg> m_osciTriggerCfg;
  std::shared_ptr<IOsciDiagramsMng> m_osciDiagramsMng;
  std::shared_ptr<IOsciChannelsMng> m_osciChannelsMng;
  std::shared_ptr<IOsciEntityInfo> m_osciEntityInfo;
  std::shared_ptr<IOsciSignalType> m_osciSignalType;
  std::shared_ptr<OsciCfgOpCheck> m_osciCfgOpCheck;
  // Keyed by channel name, so a name has at most one entry. The order of iteration is unspecified
  // and can change after an insert; code that needs a fixed order must sort.
  std::unordered_map<std::string, std::shared_ptr<IOsciChannelCfg>> m_channsBuffMap;
};

}  // namespace comm::osci
