/*
 * Answers a read with the node addresses of one subscription.
 */
#include "sub_nodes.h"

namespace comm::datalayer {

using namespace subnodes;

void SubNodeSubscriptionNodes::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  const auto parts = segments(address);
  // In ".../clients/C/subscriptions/S/nodes" the fourth segment from the end is C, the second S.
  const auto nodes = m_database->getSubscriptionNodes(fromEnd(parts, 4), fromEnd(parts, 2));
  if (nodes.empty()) {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  std::vector<std::string> names;
  for (const auto& [node, item] : nodes) names.push_back(node);
  answerStrings(names, callback);
}

}  // namespace comm::datalayer
