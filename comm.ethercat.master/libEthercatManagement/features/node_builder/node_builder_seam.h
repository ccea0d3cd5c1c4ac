#pragma once
// Where the manager and the instances get their builders: the factory's,
// unless a unit test of this library installed creators of its own. Not
// part of the bundle's exported interface.

#include <functional>
#include <string>

#include "features/node_builder/node_builder_factory.h"

namespace comm::ethercat::master::node_builder_seam {

using RootCreator = std::function<INodeBuilderRoot*(comm::datalayer::IProvider&, const std::string& bundlePath,
                                                    const std::string& rootAddress)>;
using InstanceCreator =
    std::function<INodeBuilderInstance*(IEthercatMaster*, comm::datalayer::IProvider&, const std::string& instancesPath,
                                        const std::string& name, const std::string& bundlePath)>;

// Empty creators give the factory's builders back.
__attribute__((visibility("hidden"))) void vSetCreators(RootCreator root, InstanceCreator instance);
__attribute__((visibility("hidden"))) INodeBuilderRoot* poCreateRoot(comm::datalayer::IProvider& provider,
                                                                      const std::string& bundlePath,
                                                                      const std::string& rootAddress);
__attribute__((visibility("hidden"))) INodeBuilderInstance* poCreateInstance(IEthercatMaster* master,
                                                                              comm::datalayer::IProvider& provider,
                                                                              const std::string& instancesPath,
                                                                              const std::string& name,
                                                                              const std::string& bundlePath);

}  // namespace comm::ethercat::master::node_builder_seam
