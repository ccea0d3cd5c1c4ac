#pragma once

// Text types of the agent core's models that the clients carry.

#include <string>

namespace orvanet::models {

// State of a command: "TRANSMITTED", "ACCEPTED", "REJECTED", "FAILED",
// "SUCCESSFUL", "CANCELED"; the last four are final.
using CommandState = std::string;
// How a command's artifact is fetched: "CERTIFICATE", "CERTIFICATE_THEN_NONE".
using Authentication = std::string;

bool isFinalState(const CommandState& state);

}  // namespace orvanet::models
