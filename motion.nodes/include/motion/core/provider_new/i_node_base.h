#pragma once
// A node of the motion provider: the data layer's node handler plus what the
// provider manager asks of it while it registers the provider.

#include <string>
#include <utility>
#include <vector>

#include "comm/datalayer/iprovider_node.h"

namespace motion::core::provider_new {

// Type address pattern and schema file name.
using TypeInformation = std::vector<std::pair<std::string, const char*>>;

class INodeBase : public comm::datalayer::IProviderNode {
 public:
  ~INodeBase() override = default;
  virtual const std::string& getBfbsPath() const = 0;
  virtual const std::string& getNodeDescription() const = 0;
  virtual const std::string& getDescriptionUrl() const = 0;
  virtual TypeInformation getTypeInformation() const = 0;
};

}  // namespace motion::core::provider_new
