#pragma once
// The node builders of the master's data-layer tree, created through the
// factory by the master manager (the root) and by each master instance.

#include <string>

namespace comm::datalayer {
class IProvider;
}

namespace comm::ethercat::master {

class IEthercatMaster;
class NodeBuilderRoot;
class NodeBuilderInstance;

class INodeBuilderRoot {
 public:
  virtual ~INodeBuilderRoot() = default;
};

class INodeBuilderInstance {
 public:
  virtual ~INodeBuilderInstance() = default;
  virtual std::string getInstanceAddress() = 0;
};

class NodeBuilderFactory {
 public:
  virtual ~NodeBuilderFactory() = default;
  static NodeBuilderRoot* poCreateNodeBuilderRoot(comm::datalayer::IProvider& provider, std::string bundlePath,
                                                  std::string rootAddress);
  static NodeBuilderInstance* poCreateNodeBuilderInstance(IEthercatMaster* master,
                                                          comm::datalayer::IProvider& provider,
                                                          std::string instancesAddress, std::string instanceName,
                                                          std::string bundlePath);
};

}  // namespace comm::ethercat::master
