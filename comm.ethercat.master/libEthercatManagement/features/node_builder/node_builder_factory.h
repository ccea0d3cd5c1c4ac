#pragma once
// The node builders of the master's data-layer tree. The factory creates
// the master's own builders; a test may install other creators, and cleared
// creators (null) make the callers fail with the codes of a missing builder.

#include <functional>
#include <string>

namespace comm::datalayer {
class IProvider;
}

namespace comm::ethercat::master {

class IEthercatMaster;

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
  using RootCreator = std::function<INodeBuilderRoot*(comm::datalayer::IProvider&, const std::string& bundlePath,
                                                      const std::string& rootAddress)>;
  using InstanceCreator = std::function<INodeBuilderInstance*(IEthercatMaster*, comm::datalayer::IProvider&,
                                                              const std::string& instancesPath,
                                                              const std::string& name, const std::string& bundlePath)>;

  static INodeBuilderRoot* poCreateNodeBuilderRoot(comm::datalayer::IProvider& provider, const std::string& bundlePath,
                                                   const std::string& rootAddress);
  static INodeBuilderInstance* poCreateNodeBuilderInstance(IEthercatMaster* master,
                                                           comm::datalayer::IProvider& provider,
                                                           const std::string& instancesPath, const std::string& name,
                                                           const std::string& bundlePath);
  static void vSetCreators(RootCreator root, InstanceCreator instance);
};

}  // namespace comm::ethercat::master
