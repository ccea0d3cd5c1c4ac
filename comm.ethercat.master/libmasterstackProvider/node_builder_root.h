#pragma once
// The master-level tree: the master's schemas, its metadata database and
// the root nodes below fieldbuses/ethercat/master.

#include <map>
#include <string>

#include "comm/datalayer/iprovider.h"
#include "features/node_builder/node_builder_factory.h"
#include "generic_node.h"

namespace comm::ethercat::master {

// The network interfaces a master instance can run on, and who uses them.
class CapableInterfaces : public GenericNode {
 public:
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const NodeCallback& callback) override;
};
// Lists, creates and removes the master instances.
class Instances : public GenericNode {
 public:
  explicit Instances(const std::string& address) : m_u64RootAddressLength(address.size()) {}
  void onBrowse(const std::string& address, const NodeCallback& callback) override;
  void onRemove(const std::string& address, const NodeCallback& callback) override;
  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const NodeCallback& callback) override;

 private:
  uint64_t m_u64RootAddressLength;
};
class Persistence : public GenericNode {};
// Load of the master instances from a configuration archive, phase by phase.
class Load : public Persistence {
 public:
  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const NodeCallback& callback) override;
  void createLoadDiagnosisResponse(comm::datalayer::Variant* out, uint32_t result);
};
class Save : public Persistence {
 public:
  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const NodeCallback& callback) override;
};

class NodeBuilderRoot : public INodeBuilderRoot {
 public:
  NodeBuilderRoot(comm::datalayer::IProvider& provider, std::string bundlePath, std::string rootAddress);
  ~NodeBuilderRoot() override;
  NodeBuilderRoot(const NodeBuilderRoot&) = delete;
  NodeBuilderRoot& operator=(const NodeBuilderRoot&) = delete;

 private:
  std::map<std::string, std::string> m_mapTypes;
  comm::datalayer::IProvider& m_oProvider;
  CapableInterfaces m_oCapableInterfaces;
  Instances m_oInstances;
  Load m_oLoad;
  Save m_oSave;
  std::string m_sRootAddress;
  std::string m_sTypePrefix;
};

}  // namespace comm::ethercat::master
