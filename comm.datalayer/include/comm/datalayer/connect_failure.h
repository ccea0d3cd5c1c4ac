#pragma once

// Why a client of a connection string did not connect, for a user of a
// command-line tool.

#include <string>

namespace comm::datalayer {

class DlResult;

// The client's connect status by name and what is missing or was refused.
// keySet and tokenSet: a broker key or a token given to the factory.
std::string connectFailure(DlResult status, const std::string& connection, bool keySet = false,
                           bool tokenSet = false);

}  // namespace comm::datalayer
