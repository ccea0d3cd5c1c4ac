/*
 * Keeps the registry of oscilloscope instances: names map to shared instance objects behind an
 * interface that covers creation, deletion and lookup. Creation has a mutex of its own, apart from
 * the one that guards the map, so a lookup need not wait while an instance is being constructed.
 * Lookups hand out shared pointers, which keep an instance alive for its user even after its name
 * has left the map.
 */
#pragma once
// The instances of the component by name, at most ten.

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "comm/osci/osci_instance.h"

namespace comm::osci {

inline constexpr size_t OSCI_MAX_INSTANCES = 10;

class IOsciInstancesMng {
 public:
  virtual ~IOsciInstancesMng() = default;
  virtual std::vector<std::string> getInstances() = 0;
  virtual OsciResult createInstance(std::string name) = 0;
  virtual OsciResult deleteInstance(std::string name) = 0;
  virtual OsciResult getInstanceProp(std::string& name, fbtypes::osciInstanceFb& out) = 0;
  virtual OsciResult getInstanceIf(std::string name, std::shared_ptr<IOsciInstance>& out) = 0;
  virtual void updateInstMngState() = 0;
  virtual void stopAllInstance() = 0;
};

// The map has its own guard, never held while an instance is called.
class OsciInstancesMng : public IOsciInstancesMng {
 public:
  OsciInstancesMng(IOsciComponent* component, std::shared_ptr<OsciChannelPool> pool);
  std::vector<std::string> getInstances() override;
  OsciResult createInstance(std::string name) override;
  OsciResult deleteInstance(std::string name) override;
  OsciResult getInstanceProp(std::string& name, fbtypes::osciInstanceFb& out) override;
  OsciResult getInstanceIf(std::string name, std::shared_ptr<IOsciInstance>& out) override;
  void updateInstMngState() override;
  void stopAllInstance() override;
  bool isInstanceExist(std::string name);

 private:
  // Returns the shared pointers by value, so the caller can walk and call the instances with
  // m_mapMutex released, while others insert or delete.
  [[gnu::visibility("hidden")]] std::vector<std::shared_ptr<IOsciInstance>> snapshot();

  // Covering the whole sequence keeps two parallel requests from both passing the checks: with
  // nine instances present, only one of them can take the tenth place.
  MutexHelper m_instMngMutex;  // creation: checks, construction, insertion
  std::mutex m_mapMutex;       // the map itself
  std::unordered_map<std::string, std::shared_ptr<IOsciInstance>> m_instancesMap;
  std::vector<std::string> m_instNames;
  // A raw pointer that nothing here releases: the component must outlive its use by this manager.
  IOsciComponent* m_osciCmpIf;
  std::shared_ptr<OsciCfgOpCheck> m_osciCfgOpCheck;
  std::shared_ptr<OsciChannelPool> m_osciChannelPool;
};

}  // namespace comm::osci
