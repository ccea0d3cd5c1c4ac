#pragma once

// The chunk nodes "datalayer/retain/chunks" and ".../chunks/<name>".

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/iprovider_node.h"
#include "retain_memory_manager.h"

namespace comm::datalayer {

struct RetainChunkLimits {
  // Bytes of chunks one token may hold in all; the host's own processes
  // are not bound.
  uint32_t maxBytesPerOwner = 65536;
};

// The folder of the retain chunks; a shared retain user creates its chunk below it.
inline constexpr const char* kRetainChunkFolder = "datalayer/retain/chunks";

class RetainChunkProvider : public IProviderNode {
 public:
  // intact: whether the area is still the one the manager lays out (an
  // emulated area shrunk by another process is not); none: always.
  // folder: where the owners of the chunks are kept across a restart
  // (empty: not kept).
  RetainChunkProvider(IProvider* provider, RetainMemoryManager* manager, std::function<bool()> intact = {},
                      std::string folder = {}, RetainChunkLimits limits = {});
  ~RetainChunkProvider() override;

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  // The chunk's Memory table: SharedRetain, "<name>:<offset>", data size.
  [[gnu::visibility("hidden")]] static void describe(const RetainMemoryChunk& chunk, Variant& out);
  // The built-in scope of the administrator: a token naming it removes
  // every chunk.
  static constexpr const char* kAdministratorScope = "kelvane-device.all.rwx";
  // Name of the owners' file in the manager's folder.
  static constexpr const char* kOwnersFile = "retain-owners.txt";
  // The name below the folder; false for the folder itself.
  [[gnu::visibility("hidden")]] static bool nameOf(const std::string& address, std::string& name);

  // Who asks: the name of the requester's token, empty for a request
  // without token (the host's own components).
  [[gnu::visibility("hidden")]] std::string requester() const;
  // Whether the requester's token names the administrator's scope.
  [[gnu::visibility("hidden")]] bool byAdministrator() const;
  // Bytes the owner's chunks hold, leaving out the chunk `except`.
  [[gnu::visibility("hidden")]] uint32_t ownedBytesLocked(const std::string& owner, const std::string& except);
  [[gnu::visibility("hidden")]] void readOwners();
  // Writes the owners' file; false when it could not be replaced.
  [[gnu::visibility("hidden")]] bool writeOwnersLocked() const;
  bool intact() const { return !m_intact || m_intact(); }

  IProvider* m_provider;
  RetainMemoryManager* m_manager;
  std::function<bool()> m_intact;
  std::string m_ownersFile;
  RetainChunkLimits m_limits;
  // Chunks made by a requester with a token, by name: such a requester
  // removes or takes over only its own (the administrator removes every
  // chunk); every other chunk (the PLC's, and those found in the area
  // without an owner kept) belongs to the host's components.
  std::mutex m_ownersLock;
  std::map<std::string, std::string> m_owners;
  // The owner of a chunk, empty for the host's components.
  [[gnu::visibility("hidden")]] std::string ownerOf(const std::string& name);
};

}  // namespace comm::datalayer
