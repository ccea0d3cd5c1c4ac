#include "features/node_builder/node_builder_factory.h"

#include <mutex>

#include "features/node_builder/node_builder_seam.h"
#include "node_builder_instance.h"
#include "node_builder_root.h"

namespace comm::ethercat::master {

NodeBuilderRoot* NodeBuilderFactory::poCreateNodeBuilderRoot(comm::datalayer::IProvider& provider,
                                                             std::string bundlePath, std::string rootAddress) {
  return new NodeBuilderRoot(provider, std::move(bundlePath), std::move(rootAddress));
}

NodeBuilderInstance* NodeBuilderFactory::poCreateNodeBuilderInstance(IEthercatMaster* master,
                                                                     comm::datalayer::IProvider& provider,
                                                                     std::string instancesAddress,
                                                                     std::string instanceName,
                                                                     std::string bundlePath) {
  return new NodeBuilderInstance(master, provider, std::move(instancesAddress), std::move(instanceName),
                                 std::move(bundlePath));
}

namespace node_builder_seam {

namespace {
std::mutex g_mutex;
RootCreator g_root;
InstanceCreator g_instance;
}  // namespace

void vSetCreators(RootCreator root, InstanceCreator instance) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_root = std::move(root);
  g_instance = std::move(instance);
}

INodeBuilderRoot* poCreateRoot(comm::datalayer::IProvider& provider, const std::string& bundlePath,
                               const std::string& rootAddress) {
  RootCreator creator;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    creator = g_root;
  }
  if (creator) return creator(provider, bundlePath, rootAddress);
  return NodeBuilderFactory::poCreateNodeBuilderRoot(provider, bundlePath, rootAddress);
}

INodeBuilderInstance* poCreateInstance(IEthercatMaster* master, comm::datalayer::IProvider& provider,
                                       const std::string& instancesPath, const std::string& name,
                                       const std::string& bundlePath) {
  InstanceCreator creator;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    creator = g_instance;
  }
  if (creator) return creator(master, provider, instancesPath, name, bundlePath);
  return NodeBuilderFactory::poCreateNodeBuilderInstance(master, provider, instancesPath, name, bundlePath);
}

}  // namespace node_builder_seam

}  // namespace comm::ethercat::master
