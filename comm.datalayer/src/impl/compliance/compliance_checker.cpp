#include "comm/datalayer/compliance_checker.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string_view>
#include <system_error>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/schema_compare.h"
#include "file_content.h"
#include "rules.h"
#include "uri.h"

namespace comm::datalayer {

namespace {

// The connection string as it may be shown: user, password and the token
// of the query masked.
std::string masked(const std::string& connection) {
  uri record;
  const int bare = uriparse(connection.c_str(), &record);
  if (bare != 0 || record.scheme == nullptr) {
    const size_t at = connection.find('@');
    return at == std::string::npos ? connection : "***@" + connection.substr(at + 1);
  }
  return uriGenerateForReader(record);
}

constexpr std::string_view kRemotes = "devices/remotes/";

// The node that names a data layer: its broker's public key, read relative
// to the layer's root.
constexpr const char* kLayerIdentityNode = "datalayer/curvemq/publickey";

// Where "devices/remotes/" begins as whole segments at or after `from`.
size_t findRemotes(const std::string& address, size_t from) {
  for (size_t at = address.find(kRemotes, from); at != std::string::npos; at = address.find(kRemotes, at + 1)) {
    if (at == 0 || address[at - 1] == '/') return at;
  }
  return std::string::npos;
}

// devices/remotes/<name>: the node under which a remote data layer is
// served (the node itself is the local forward's).
bool isRemoteMount(const std::string& address) {
  const size_t slash = address.rfind('/');
  if (slash == std::string::npos || slash + 1 == address.size()) return false;
  const size_t from = slash + 1 >= kRemotes.size() ? slash + 1 - kRemotes.size() : 0;
  const size_t at = findRemotes(address, from);
  return at != std::string::npos && at + kRemotes.size() == slash + 1;
}

// The root of the data layer an address lies in, with its trailing "/":
// empty for the local one, else the address up to the innermost remote
// whose nodes it names.
std::string layerRoot(const std::string& address) {
  std::string root;
  for (size_t at = findRemotes(address, 0); at != std::string::npos; at = findRemotes(address, at + 1)) {
    const size_t end = address.find('/', at + kRemotes.size());
    if (end == std::string::npos) break;
    root = address.substr(0, end + 1);
  }
  return root;
}

// The identity of the data layer at `root`, or empty when it cannot be read.
std::string layerIdentity(Cache& cache, const std::string& root) {
  const Variant* value = cache.get(root + kLayerIdentityNode)->getRead();
  if (value == nullptr || value->getType() != VariantType::STRING || value->getString() == nullptr) return "";
  return value->getString();
}

std::string ruleText(uint32_t ruleId, const std::string& text) {
  if (ruleId == 0) return text;
  char prefix[24];
  std::snprintf(prefix, sizeof prefix, "Rule%04u: ", ruleId);
  return prefix + text;
}

}  // namespace

ComplianceChecker::ComplianceChecker(DatalayerSystem* system)
    : m_system(system), m_logger(new Logger()) {
  m_logger->setCallback(logCallback());
}

ComplianceChecker::~ComplianceChecker() {
  delete m_logger;
}

void ComplianceChecker::setLogCallback(const LogCallback& callback) { m_callback = callback; }

void ComplianceChecker::setIgnoreList(const IgnoreList& list) { m_ignore = list; }

void ComplianceChecker::setVerbose(bool verbose) { m_verbose = verbose; }


uint64_t ComplianceChecker::getPathCount() const { return m_pathCount; }

ComplianceChecker::RuleLogCallback ComplianceChecker::logCallback() {
  return [this](Target target, uint32_t ruleId, const std::string& text) { forward(target, ruleId, text); };
}

// The library's regular expressions recurse per character, so a long
// address from the target or a long pattern would overflow the stack:
// beyond this length a pattern matches nothing and the report stays.
constexpr size_t kMaxIgnoreMatchLength = 4096;

void ComplianceChecker::forward(Target target, uint32_t ruleId, const std::string& text) {
  if (!m_callback) return;
  const auto found = m_ignore.find(ruleId);
  if (found != m_ignore.end()) {
    if (found->second.empty()) return;
    for (const std::string& pattern : found->second) {
      if (m_address.size() > kMaxIgnoreMatchLength || pattern.size() > kMaxIgnoreMatchLength) continue;
      bool match = false;
      try {
        match = std::regex_match(m_address, std::regex(pattern, std::regex::ECMAScript));
      } catch (const std::exception&) {
        // no valid expression, or too complex for this address: no match
        match = false;
      }
      if (match) return;
    }
  }
  m_callback(target, m_address, ruleText(ruleId, text));
}

uint64_t ComplianceChecker::getRulesCount() {
  std::vector<Rule*> rules = RuleAllFactory::getInstance().createAllRules(m_logger, nullptr);
  const uint64_t count = rules.size();
  RuleAllFactory::deleteAllRules(rules);
  return count;
}

void ComplianceChecker::printRules(bool /*flag*/) {
  m_address.clear();
  m_logger->message(0, "\nList of all rules");
  std::vector<Rule*> rules = RuleAllFactory::getInstance().createAllRules(m_logger, nullptr);
  for (Rule* rule : rules) m_logger->message(rule->getID(), rule->getName());
  RuleAllFactory::deleteAllRules(rules);
}

void ComplianceChecker::check(const std::string& connection, const std::string& start) {
  m_logger->message(0, "\nconnect to " + masked(connection));
  Factory* factory = m_system != nullptr ? m_system->factory() : nullptr;
  IClient* client = factory != nullptr ? factory->createClient(connection) : nullptr;
  // The internal client belongs to the factory.
  const bool owned = connection != "intern";
  if (client == nullptr || !client->isConnected()) {
    m_logger->error(0, " ... failed");
    if (owned) delete client;
    return;
  }
  checkClient(client, start);
  if (owned) delete client;
}

void ComplianceChecker::checkClient(IClient* client, const std::string& start) {
  Cache cache(client);
  // Over TCP the client counts as connected before the broker has tried its
  // key: a key the broker refuses ends the connection at the first request,
  // which the walk takes from the cache.
  const DlResult first = cache.get(start)->getBrowseStatus();
  if (first == DlResult(DL_CLIENT_NOT_CONNECTED) && !client->isConnected()) {
    m_logger->error(0, " ... failed");
    return;
  }
  m_pathCount = 0;
  m_cache = &cache;
  // Forwards can lead back to a data layer already walked (a forward and a
  // reverse connection between two devices): each layer is walked once.
  m_layers.clear();
  const std::string own = layerIdentity(cache, layerRoot(start));
  if (!own.empty()) m_layers.insert(own);
  std::vector<Rule*> rules = RuleAllFactory::getInstance().createAllRules(m_logger, &cache);
  walk(start, rules, 0);
  RuleAllFactory::deleteAllRules(rules);
  m_layers.clear();
  m_cache = nullptr;
}

void ComplianceChecker::checkRecursive(const std::string& address, const std::vector<Rule*>& rules) {
  walk(address, rules, 0);
}

void ComplianceChecker::visited(const std::string& address) {
  m_address = address;
  ++m_pathCount;
  if (m_verbose) m_logger->message(0, "");
}

bool ComplianceChecker::enterRemote(const std::string& address) {
  const std::string identity = layerIdentity(*m_cache, address + "/");
  // A layer that does not tell who it is is walked; the depth limit ends
  // a loop through it.
  if (identity.empty() || m_layers.insert(identity).second) return true;
  m_address = address;
  m_logger->message(0, "data layer checked already (remote loop), not entered again");
  return false;
}

void ComplianceChecker::walk(const std::string& address, const std::vector<Rule*>& rules, size_t depth) {
  visited(address);
  for (Rule* rule : rules) rule->check(address);
  if (m_cache == nullptr) return;
  CacheEntry* entry = m_cache->get(address);
  const Variant* browse = entry->getBrowse();
  if (browse == nullptr || browse->getType() != VariantType::ARRAY_STRING) return;
  const std::vector<std::string> names = rules::children(browse);
  if (names.empty()) return;
  if (isRemoteMount(address) && !enterRemote(address)) return;
  if (depth >= m_maxDepth) {
    m_address = address;
    m_logger->warning(0, "walk stopped at depth " + std::to_string(depth) + ": the children of this node are not checked");
    return;
  }
  for (const std::string& name : names) {
    const std::string child = address.empty() ? name : address + "/" + name;
    // An empty name names this node again: it is checked, but walking
    // below it would go round for ever.
    if (name.empty()) {
      visited(child);
      for (Rule* rule : rules) rule->check(child);
      continue;
    }
    walk(child, rules, depth + 1);
  }
}

void ComplianceChecker::checkCompatible(const std::string& oldFolder, const std::string& newFolder) {
  m_pathCount = 0;
  std::error_code code;
  if (!std::filesystem::is_directory(oldFolder, code)) {
    m_logger->error(0, "path did not exist or is no directory");
    return;
  }
  checkCompatibleInt(oldFolder, newFolder);
}

void ComplianceChecker::checkCompatibleInt(const std::string& oldFolder, const std::string& newFolder) {
  std::vector<std::pair<uint64_t, uint64_t>> onPath;
  compareFolders(oldFolder, newFolder, onPath);
}

void ComplianceChecker::compareFolders(const std::string& oldFolder, const std::string& newFolder,
                                       std::vector<std::pair<uint64_t, uint64_t>>& onPath) {
  namespace fs = std::filesystem;
  m_address = oldFolder;
  struct stat folderInfo {};
  bool pushed = false;
  if (::stat(oldFolder.c_str(), &folderInfo) == 0) {
    const std::pair<uint64_t, uint64_t> id{folderInfo.st_dev, folderInfo.st_ino};
    for (const auto& seen : onPath) {
      if (seen == id) {
        m_logger->warning(0, "\n\tfolder is already on the path (link loop), not entered again");
        return;
      }
    }
    onPath.push_back(id);
    pushed = true;
  }
  m_logger->message(0, "");
  std::error_code code;
  fs::directory_iterator it(oldFolder, code);
  if (code) {
    if (pushed) onPath.pop_back();
    return;
  }
  for (const fs::directory_iterator end; it != end; it.increment(code)) {
    if (code) break;
    const fs::path entry = it->path();
    const fs::path counterpart = fs::path(newFolder) / entry.filename();
    m_address = entry.string();
    std::error_code kindCode;
    const fs::file_status entryStatus = fs::status(entry, kindCode);
    const fs::file_status otherStatus = fs::status(counterpart, kindCode);
    if (fs::is_directory(entryStatus) && fs::is_directory(otherStatus)) {
      compareFolders(entry.string(), counterpart.string(), onPath);
    } else if (fs::is_regular_file(entryStatus) && fs::is_regular_file(otherStatus)) {
      ++m_pathCount;
      m_logger->message(0, "");
      Variant first;
      Variant second;
      if (static_cast<int32_t>(readFileContent(entry.string(), first)) < 0 ||
          static_cast<int32_t>(readFileContent(counterpart.string(), second)) < 0) {
        continue;
      }
      if (!rules::isReflectionSchema(&first) || !rules::isReflectionSchema(&second)) continue;
      const auto oldSchema = unpackSchema(first.getData(), first.getSize());
      const auto newSchema = unpackSchema(second.getData(), second.getSize());
      if (!oldSchema || !newSchema) continue;
      SchemaCompare::Options options;
      options.compareNames = true;
      const std::string text = SchemaCompare::compareSchema(oldSchema, newSchema, options);
      if (!text.empty()) m_logger->error(0, "\n\tschemas are not compatible: " + text);
    } else {
      m_logger->warning(0, "\n\tmissing in new directory");
    }
  }
  if (pushed) onPath.pop_back();
}

}  // namespace comm::datalayer
