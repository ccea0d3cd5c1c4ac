#include "remote_util.h"

#include <openssl/crypto.h>

#include <memory>

#include "uri.h"

namespace comm::datalayer::remote {

std::string renderAddress(const std::string& address, bool mask) {
  auto record = std::make_unique<uri>();
  // A bare host and port has no parts to print back.
  if (uriparse(address.c_str(), record.get()) != 0) return mask ? std::string("***") : address;
  std::string text = mask ? uriGenerateForReader(*record) : uriGenerate(*record, false);
  OPENSSL_cleanse(record->buffer, sizeof record->buffer);
  return text;
}

bool inBase(const std::string& basePath, const std::string& address) {
  return address.compare(0, basePath.size(), basePath) == 0 &&
         (address.size() == basePath.size() || address[basePath.size()] == '/');
}

bool isSegmentName(const std::string& name) { return !name.empty() && name.find('/') == std::string::npos; }

std::future<void> launchConnectTask(std::function<void()> task) {
  if (nodebusLaunchConnectTask != nullptr) return nodebusLaunchConnectTask(std::move(task));
  return std::async(std::launch::async, std::move(task));
}

}  // namespace comm::datalayer::remote
