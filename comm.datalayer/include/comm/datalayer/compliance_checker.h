#pragma once

// Checks the node tree of a running data layer against the compliance
// rules and compares two folders of compiled schemas (.bfbs). Every finding
// reaches the report function as (kind, node address, text); the text of a
// rule's finding begins with "Rule", its id padded to four digits and ": ".
//
// One caller at a time: check, checkCompatible and printRules run entirely
// in the caller's thread and call the report function from it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace comm::datalayer {

class Cache;
class DatalayerSystem;
class IClient;
class Logger;
class Rule;

class ComplianceChecker {
 public:
  enum Target : uint32_t {
    Message = 0,
    Warning = 1,
    Error = 2,
  };
  using LogCallback = std::function<void(Target target, const std::string& address, const std::string& text)>;
  using RuleLogCallback = std::function<void(Target target, uint32_t ruleId, const std::string& text)>;
  using IgnoreList = std::map<uint32_t, std::set<std::string>>;

  explicit ComplianceChecker(DatalayerSystem* system);
  virtual ~ComplianceChecker();
  ComplianceChecker(const ComplianceChecker&) = delete;
  ComplianceChecker& operator=(const ComplianceChecker&) = delete;

  void setLogCallback(const LogCallback& callback);
  // Patterns are ECMAScript regular expressions over whole node addresses,
  // compiled when a report of their rule comes up; one that is no valid
  // expression matches nothing. An empty set silences the rule everywhere.
  void setIgnoreList(const IgnoreList& list);
  void setVerbose(bool verbose);

  uint64_t getRulesCount();
  uint64_t getPathCount() const;
  void printRules(bool flag);
  // Connects a client through the system's factory and walks from start.
  void check(const std::string& connection, const std::string& start);
  void checkCompatible(const std::string& oldFolder, const std::string& newFolder);

  void checkRecursive(const std::string& address, const std::vector<Rule*>& rules);
  void checkCompatibleInt(const std::string& oldFolder, const std::string& newFolder);
  RuleLogCallback logCallback();

 private:
  // Unit tests walk a tree of their own through checkClient.
  friend struct ComplianceCheckerTestAccess;

  // Depth below the start address at which a walk stops descending; a tree
  // that contains itself would otherwise be walked for ever.
  static constexpr size_t kDefaultMaxDepth = 256;

  // The walk over a client that is already connected (not owned).
  [[gnu::visibility("hidden")]] void checkClient(IClient* client, const std::string& start);
  [[gnu::visibility("hidden")]] void forward(Target target, uint32_t ruleId, const std::string& text);
  [[gnu::visibility("hidden")]] void walk(const std::string& address, const std::vector<Rule*>& rules, size_t depth);
  [[gnu::visibility("hidden")]] void visited(const std::string& address);
  // False when address is a remote whose data layer this check walked
  // already; else the layer counts as walked from now on.
  [[gnu::visibility("hidden")]] bool enterRemote(const std::string& address);
  [[gnu::visibility("hidden")]] void compareFolders(const std::string& oldFolder, const std::string& newFolder,
                      std::vector<std::pair<uint64_t, uint64_t>>& onPath);

  std::string m_address;
  DatalayerSystem* m_system;
  Logger* m_logger;
  LogCallback m_callback;
  IgnoreList m_ignore;
  // The node cache of the running check; null outside a check.
  Cache* m_cache = nullptr;
  uint64_t m_pathCount = 0;
  bool m_verbose = false;
  size_t m_maxDepth = kDefaultMaxDepth;
  // Identities of the data layers the running check has walked into.
  std::set<std::string> m_layers;
};

// Registers the compliance rules once per process; later calls do nothing.
// A registration that throws is retried by the next call.
void initRules();

}  // namespace comm::datalayer
