#pragma once

// The form of a connection string that traces and error texts show.

#include <string>

namespace comm::datalayer {

// The connection string with user, password and the "token" query value
// masked as "***".
[[gnu::visibility("hidden")]] std::string maskConnectString(const std::string& connectionString);

}  // namespace comm::datalayer
