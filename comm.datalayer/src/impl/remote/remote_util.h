#pragma once

// Small helpers of the forwarding area: verified tables and masked
// addresses for traces and reads.

#include <flatbuffers/flatbuffers.h>

#include <functional>
#include <future>
#include <string>

#include "comm/datalayer/variant.h"

// Where a program defines it, connect tasks are started through it (a test
// holds them there); the library defines it nowhere.
std::future<void> nodebusLaunchConnectTask(std::function<void()> task) __attribute__((weak));

namespace comm::datalayer::remote {

// A FlatBuffers value whose whole buffer verifies as a root T.
template <typename T>
[[gnu::visibility("hidden")]] bool isTable(const Variant* value) {
  if (value == nullptr || value->getType() != VariantType::FLATBUFFERS || value->getData() == nullptr) return false;
  return static_cast<int32_t>(value->verifyFlatbuffers([](flatbuffers::Verifier& verifier) { return verifier.VerifyBuffer<T>(nullptr); })) >= 0;
}

// The address through uriparse and uriGenerate: masked shows no user,
// password or token; unmasked is the normalised form.
[[gnu::visibility("hidden")]] std::string renderAddress(const std::string& address, bool mask);

// The address is the base path or lies below it.
[[gnu::visibility("hidden")]] bool inBase(const std::string& basePath, const std::string& address);

// A name that can be reached as one address segment.
[[gnu::visibility("hidden")]] bool isSegmentName(const std::string& name);

// Starts a connect task on a thread of its own; throws std::system_error
// when no thread can be made.
[[gnu::visibility("hidden")]] std::future<void> launchConnectTask(std::function<void()> task);

}  // namespace comm::datalayer::remote
