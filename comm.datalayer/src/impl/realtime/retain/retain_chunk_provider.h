#pragma once

// The chunk nodes "datalayer/retain/chunks" and ".../chunks/<name>".

#include <string>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/iprovider_node.h"
#include "retain_memory_manager.h"

namespace comm::datalayer {

class RetainChunkProvider : public IProviderNode {
 public:
  static constexpr const char* kFolder = "datalayer/retain/chunks";

  RetainChunkProvider(IProvider* provider, RetainMemoryManager* manager);
  ~RetainChunkProvider() override;

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  // The chunk's Memory table: SharedRetain, "<name>:<offset>", data size.
  static void describe(const RetainMemoryChunk& chunk, Variant& out);

 private:
  // The name below the folder; false for the folder itself.
  static bool nameOf(const std::string& address, std::string& name);

  IProvider* m_provider;
  RetainMemoryManager* m_manager;
};

}  // namespace comm::datalayer
