/*
 * Answers a browse with the client names, which getClients returns as a sorted copy.
 */
#include "sub_nodes.h"

namespace comm::datalayer {

using namespace subnodes;

void SubNodeClients::onBrowse(const std::string&, const ResponseCallback& callback) {
  const auto clients = m_database->getClients();
  answerStrings({clients.begin(), clients.end()}, callback);
}

}  // namespace comm::datalayer
