#include "features/node_builder/node_builder_factory.h"

#include <mutex>

#include "node_builder_instance.h"
#include "node_builder_root.h"

namespace comm::ethercat::master {

namespace {
std::mutex g_mutex;
NodeBuilderFactory::RootCreator g_root = [](comm::datalayer::IProvider& provider, const std::string& bundlePath,
                                            const std::string& rootAddress) -> INodeBuilderRoot* {
  return new NodeBuilderRoot(provider, bundlePath, rootAddress);
};
NodeBuilderFactory::InstanceCreator g_instance =
    [](IEthercatMaster* master, comm::datalayer::IProvider& provider, const std::string& instancesPath,
       const std::string& name, const std::string& bundlePath) -> INodeBuilderInstance* {
  return new NodeBuilderInstance(master, provider, instancesPath, name, bundlePath);
};
}  // namespace

void NodeBuilderFactory::vSetCreators(RootCreator root, InstanceCreator instance) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_root = std::move(root);
  g_instance = std::move(instance);
}

INodeBuilderRoot* NodeBuilderFactory::poCreateNodeBuilderRoot(comm::datalayer::IProvider& provider,
                                                              const std::string& bundlePath,
                                                              const std::string& rootAddress) {
  RootCreator creator;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    creator = g_root;
  }
  return creator ? creator(provider, bundlePath, rootAddress) : nullptr;
}

INodeBuilderInstance* NodeBuilderFactory::poCreateNodeBuilderInstance(IEthercatMaster* master,
                                                                      comm::datalayer::IProvider& provider,
                                                                      const std::string& instancesPath,
                                                                      const std::string& name,
                                                                      const std::string& bundlePath) {
  InstanceCreator creator;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    creator = g_instance;
  }
  return creator ? creator(master, provider, instancesPath, name, bundlePath) : nullptr;
}

}  // namespace comm::ethercat::master
