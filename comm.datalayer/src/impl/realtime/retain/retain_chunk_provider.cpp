/*
 * Serves the retain chunks as nodes: a create allocates, a remove frees, a browse splits the chunk
 * names into folder levels, and a read gives a chunk's description or, at the folder itself, the
 * whole area. The manager does the allocation; this code adds who may create or remove which
 * chunk. Owners with a token are kept in m_owners, which is mirrored in a file of hexadecimal
 * pairs and read back at construction. An empty requester stands for the host's own components,
 * which skip the ownership and quota checks. m_ownersLock guards the map and spans the quota check
 * together with the allocation.
 */
#include "retain_chunk_provider.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

#include "comm/datalayer/filesystem_helper.h"
#include "memory_generated.h"
#include "provider_sysnodes.h"
#include "token_codec.h"
#include "util.h"

namespace comm::datalayer {

namespace {

// Names and owners are any bytes: kept as hexadecimal digits, one chunk a
// line.
std::string hex(const std::string& text) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    // Without the unsigned cast a byte such as 0xE9 could be negative and index before the table.
    // As it is, 0xE9 gives the digits 14 and 9, so "e9".
    const auto byte = static_cast<unsigned char>(c);
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

bool unhex(const std::string& text, std::string& out) {
  if (text.size() % 2 != 0) return false;
  out.clear();
  const auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = value(text[i]);
    const int low = value(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
  }
  return true;
}

}  // namespace

RetainChunkProvider::RetainChunkProvider(IProvider* provider, RetainMemoryManager* manager,
                                         std::function<bool()> intact, std::string folder, RetainChunkLimits limits)
    : m_provider(provider),
      m_manager(manager),
      m_intact(std::move(intact)),
      m_ownersFile(folder.empty() ? std::string() : folder + "/" + kOwnersFile),
      m_limits(limits) {
  // The owners are in place before the nodes are registered, so the first request already finds
  // them.
  readOwners();
  if (m_provider != nullptr) {
    m_provider->registerNode(kRetainChunkFolder, this);
    m_provider->registerNode(std::string(kRetainChunkFolder) + "/**", this);
  }
}

RetainChunkProvider::~RetainChunkProvider() {
  if (m_provider != nullptr) {
    m_provider->unregisterNode(std::string(kRetainChunkFolder) + "/**");
    m_provider->unregisterNode(kRetainChunkFolder);
  }
}

bool RetainChunkProvider::nameOf(const std::string& address, std::string& name) {
  std::string fixed = address;
  Util::normalizeAddress(fixed);
  const size_t folder = std::strlen(kRetainChunkFolder);
  // The check for '/' keeps out a sibling that merely starts with the same letters, and the length
  // check the folder with nothing behind it. For "datalayer/retain/chunks/a/b" the name is "a/b".
  if (fixed.size() <= folder + 1 || fixed.compare(0, folder, kRetainChunkFolder) != 0 || fixed[folder] != '/') return false;
  name = fixed.substr(folder + 1);
  return true;
}

std::string RetainChunkProvider::requester() const {
  const Variant* token = m_provider != nullptr ? m_provider->getToken() : nullptr;
  const Token* record = token != nullptr ? readToken(*token) : nullptr;
  if (!carriesToken(record)) return std::string();
  // A token without name still is somebody else than the host's components.
  const flatbuffers::String* name = record->name() != nullptr ? record->name() : record->id();
  // The prefix keeps the result non-empty even for a token with neither name nor id; an empty one
  // would pass as a host component.
  return "token:" + (name != nullptr ? name->str() : std::string());
}

bool RetainChunkProvider::byAdministrator() const {
  const Variant* token = m_provider != nullptr ? m_provider->getToken() : nullptr;
  const Token* record = token != nullptr ? readToken(*token) : nullptr;
  if (!carriesToken(record) || record->scope() == nullptr) return false;
  for (const flatbuffers::String* scope : *record->scope()) {
    if (scope != nullptr && scope->string_view() == kAdministratorScope) return true;
  }
  return false;
}

void RetainChunkProvider::readOwners() {
  std::string content;
  if (m_ownersFile.empty() || m_manager == nullptr || !FileSystemHelper::readFileAsString(m_ownersFile, content)) {
    return;
  }
  std::istringstream lines(content);
  std::string nameText;
  std::string ownerText;
  std::lock_guard<std::mutex> lock(m_ownersLock);
  // Splitting at white space works since the digits contain none, whatever bytes the name had. A
  // file holding a lone line feed gives no pair.
  while (lines >> nameText >> ownerText) {
    std::string name;
    std::string owner;
    RetainMemoryChunk chunk;
    // A chunk gone from the area since (not flushed before a power loss)
    // takes its owner with it.
    if (unhex(nameText, name) && unhex(ownerText, owner) && !owner.empty() &&
        m_manager->findChunk(name, chunk) == DL_OK) {
      m_owners[name] = owner;
    }
  }
}

// The caller holds m_ownersLock. The whole map is written on each call, so a successful write also
// drops the entries erased before.
bool RetainChunkProvider::writeOwnersLocked() const {
  if (m_ownersFile.empty()) return true;
  std::string content;
  for (const auto& [name, owner] : m_owners) content += hex(name) + " " + hex(owner) + "\n";
  // An empty file is not written by the helper; the folder is there.
  if (content.empty()) return FileSystemHelper::createAndWriteFile(m_ownersFile, "\n", FileAccess::Private);
  return FileSystemHelper::createAndWriteFile(m_ownersFile, content, FileAccess::Private);
}

// Needs m_ownersLock held. Sizes come from the manager at each call, so an entry whose chunk is
// gone counts nothing. The sum runs in 64 bits and is capped at UINT32_MAX instead of wrapping.
uint32_t RetainChunkProvider::ownedBytesLocked(const std::string& owner, const std::string& except) {
  uint64_t bytes = 0;
  for (const auto& [name, holder] : m_owners) {
    RetainMemoryChunk chunk;
    if (holder == owner && name != except && m_manager->findChunk(name, chunk) == DL_OK) bytes += chunk.getSize();
  }
  return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

// Takes m_ownersLock itself, and std::mutex is not recursive: a caller that already holds it must
// not come here.
std::string RetainChunkProvider::ownerOf(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_ownersLock);
  const auto found = m_owners.find(name);
  return found != m_owners.end() ? found->second : std::string();
}

void RetainChunkProvider::describe(const RetainMemoryChunk& chunk, Variant& out) {
  MemoryT memory;
  memory.type = MemoryType::SharedRetain;
  memory.id = chunk.getAddress() + ":" + std::to_string(chunk.getOffset());
  memory.sizeBytes = chunk.getSize();
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(Memory::Pack(builder, &memory));
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
}

void RetainChunkProvider::onCreate(const std::string&, const Variant* data, const ResponseCallback& callback) {
  // The buffer comes from the requester: GetRoot and the field accessors follow its offsets
  // unchecked, so it is verified first.
  const bool verified =
      data != nullptr && data->getType() == VariantType::FLATBUFFERS &&
      data->verifyFlatbuffers([](flatbuffers::Verifier& v) { return v.VerifyBuffer<Memory>(nullptr); }) == DL_OK;
  if (!verified) {
    callback(DL_INVALID_VALUE, nullptr);
    return;
  }
  const Memory* request = flatbuffers::GetRoot<Memory>(data->getData());
  if (request->type() != MemoryType::SharedRetain || request->id() == nullptr) {
    callback(DL_INVALID_VALUE, nullptr);
    return;
  }
  std::string name = request->id()->str();
  Util::normalizeAddress(name);
  if (name.find('\0') != std::string::npos) {
    callback(DL_INVALID_VALUE, nullptr);
    return;
  }
  if (!intact()) {
    callback(DL_RT_INVALIDOBJECT, nullptr);
    return;
  }
  // A create of an existing name hands that chunk out: only to its owner.
  const std::string who = requester();
  RetainMemoryChunk chunk;
  const bool existed = m_manager->findChunk(name, chunk) == DL_OK;
  // A chunk without a kept owner gives an empty ownerOf, which differs from every token's name, so
  // tokens are refused there too.
  if (existed && !who.empty() && ownerOf(name) != who) {
    callback(DL_SEC_UNAUTHORIZED, nullptr);
    return;
  }
  // One token cannot fill the area that the PLC's chunks need.
  std::unique_lock<std::mutex> owners(m_ownersLock);
  // The lock stays held from this check until the owner is recorded, so two creates of one token
  // cannot both pass on the same free bytes. With a limit of 65536 and 60000 bytes in other
  // chunks, asking 8000 gives 68000 and is refused. For an existing chunk the larger of its
  // present and asked size counts.
  if (!who.empty()) {
    const uint64_t asked = request->sizeBytes();
    const uint64_t wanted = existed ? std::max<uint64_t>(chunk.getSize(), asked) : asked;
    if (ownedBytesLocked(who, name) + wanted > m_limits.maxBytesPerOwner) {
      owners.unlock();
      callback(DL_TOO_MANY_OPERATIONS, nullptr);
      return;
    }
  }
  const DlResult result = m_manager->allocChunk(name, request->sizeBytes(), chunk);
  if (result != DL_OK) {
    // Released before the callback, so one that leads back into this provider does not block on
    // the lock.
    owners.unlock();
    callback(result, nullptr);
    return;
  }
  if (!existed && !who.empty()) {
    m_owners[name] = who;
    // A chunk whose owner would be forgotten at the next start is not made.
    if (!writeOwnersLocked()) {
      m_owners.erase(name);
      m_manager->freeChunk(name);
      owners.unlock();
      callback(DL_FAILED, nullptr);
      return;
    }
  } else if (!existed) {
    // The host made this chunk anew; an entry left from an earlier chunk of that name would give a
    // token rights to it.
    m_owners.erase(name);
  }
  owners.unlock();
  Variant answer;
  describe(chunk, answer);
  callback(DL_OK, &answer);
}

void RetainChunkProvider::onRemove(const std::string& address, const ResponseCallback& callback) {
  std::string name;
  if (!nameOf(address, name)) {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  if (!intact()) {
    callback(DL_RT_INVALIDOBJECT, nullptr);
    return;
  }
  const std::string who = requester();
  RetainMemoryChunk chunk;
  if (!who.empty() && !byAdministrator() && m_manager->findChunk(name, chunk) == DL_OK && ownerOf(name) != who) {
    callback(DL_SEC_UNAUTHORIZED, nullptr);
    return;
  }
  const DlResult result = m_manager->freeChunk(name);
  if (result == DL_OK) {
    std::lock_guard<std::mutex> lock(m_ownersLock);
    // The file is rewritten just when an entry went, so removing a host chunk leaves it alone. The
    // write's result does not change the answer, as the chunk is already freed.
    if (m_owners.erase(name) != 0) writeOwnersLocked();
  }
  callback(result, nullptr);
}

void RetainChunkProvider::onBrowse(const std::string& address, const ResponseCallback& callback) {
  if (!intact()) {
    callback(DL_RT_INVALIDOBJECT, nullptr);
    return;
  }
  std::string prefix;
  // For the folder itself nameOf fails and leaves the prefix empty, which then matches every
  // chunk.
  nameOf(address, prefix);
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  std::set<std::string> below;
  for (const std::string& name : m_manager->getChunkNames()) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    // Just the next level is kept and the set merges equal ones: from "a/b", "a/c" and "d" the
    // folder lists "a" and "d", while browsing "a" lists "b" and "c".
    below.insert(rest.substr(0, rest.find('/')));
  }
  Variant answer;
  answer.setValue(below);
  callback(DL_OK, &answer);
}

void RetainChunkProvider::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  std::string name;
  if (!intact()) {
    callback(DL_RT_INVALIDOBJECT, nullptr);
    return;
  }
  if (!nameOf(address, name)) {
    Variant whole;
    whole.setArray(VariantType::ARRAY_UINT8, m_manager->getMemory(), m_manager->getSize());
    // The area may have shrunk during the copy: then the copy is zeros.
    if (!intact()) {
      callback(DL_RT_INVALIDOBJECT, nullptr);
      return;
    }
    callback(DL_OK, &whole);
    return;
  }
  RetainMemoryChunk chunk;
  const DlResult found = m_manager->findChunk(name, chunk);
  if (found != DL_OK) {
    callback(found, nullptr);
    return;
  }
  Variant answer;
  describe(chunk, answer);
  callback(DL_OK, &answer);
}

void RetainChunkProvider::onWrite(const std::string&, const Variant*, const ResponseCallback& callback) {
  callback(DL_UNSUPPORTED, nullptr);
}

void RetainChunkProvider::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string name;
  if (!nameOf(address, name)) {
    callback(DL_UNSUPPORTED, nullptr);
    return;
  }
  RetainMemoryChunk chunk;
  Variant answer;
  // A name that is no chunk is described as a folder, whether chunks lie below it or not. A name
  // that is both, as "a" beside "a/b", is described as the chunk.
  if (m_manager->findChunk(name, chunk) == DL_OK) {
    MetadataHelper::createMetadata(answer, NodeClass::NodeClass_Resource, true, false, false, true, false,
                                   {{"readType", "types/datalayer/memory"}}, "Retain memory chunk", {});
  } else {
    MetadataHelper::createMetadata(answer, NodeClass::NodeClass_Folder, false, false, false, false, true, {},
                                   "Folder of retain memory chunks", {});
  }
  callback(DL_OK, &answer);
}

}  // namespace comm::datalayer
