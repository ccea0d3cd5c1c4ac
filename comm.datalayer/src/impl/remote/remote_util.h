#pragma once

// Small helpers of the forwarding area: verified tables and masked
// addresses for traces and reads.

#include <flatbuffers/flatbuffers.h>

#include <functional>
#include <future>
#include <mutex>
#include <string>

#include "comm/datalayer/variant.h"

namespace comm::datalayer::remote {

// A FlatBuffers value whose whole buffer verifies as a root T.
template <typename T>
bool isTable(const Variant* value) {
  if (value == nullptr || value->getType() != VariantType::FLATBUFFERS || value->getData() == nullptr) return false;
  return static_cast<int32_t>(value->verifyFlatbuffers([](flatbuffers::Verifier& verifier) { return verifier.VerifyBuffer<T>(nullptr); })) >= 0;
}

// The address through uriparse and uriGenerate: masked shows no user,
// password or token; unmasked is the normalised form.
std::string renderAddress(const std::string& address, bool mask);

// The address is the base path or lies below it.
bool inBase(const std::string& basePath, const std::string& address);

// A name that can be reached as one address segment.
bool isSegmentName(const std::string& name);

// Starts a connect task on a thread of its own; throws std::system_error
// when no thread can be made.
std::future<void> launchConnectTask(std::function<void()> task);

// Where connect tasks start: on a thread of their own unless a test has
// set a launcher of its own through its test access.
class ConnectTaskLauncher {
 public:
  ConnectTaskLauncher() = delete;

 private:
  friend std::future<void> launchConnectTask(std::function<void()> task);
  friend struct ConnectTaskLauncherTestAccess;
  using Launcher = std::function<std::future<void>(std::function<void()> task)>;
  static std::mutex& lock();
  static Launcher& current();  // under lock()
};

}  // namespace comm::datalayer::remote
