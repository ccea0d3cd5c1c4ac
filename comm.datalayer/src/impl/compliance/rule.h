#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cache.h"
#include "logger.h"

namespace comm::datalayer {

// One compliance rule. It reads node data only through its cache and
// reports only through its logger; it keeps nothing between nodes.
class Rule {
 public:
  virtual ~Rule() = default;
  virtual void check(const std::string& address) = 0;
  virtual uint32_t getID() const = 0;
  virtual std::string getName() const = 0;

  void error(std::string text) const {
    if (m_logger != nullptr) m_logger->error(getID(), text);
  }

  Cache* m_cache = nullptr;
  Logger* m_logger = nullptr;
};

class RuleFactory {
 public:
  virtual ~RuleFactory() = default;
  virtual Rule* createRule() = 0;
};

// The process-wide registry of rule factories, in registration order.
class RuleAllFactory {
 public:
  virtual ~RuleAllFactory();
  static RuleAllFactory& getInstance();

  // Takes ownership.
  void registerRuleFactory(RuleFactory* factory);
  // New rules bound to the logger and the cache (either may be null); the
  // caller owns them.
  std::vector<Rule*> createAllRules(Logger* logger, Cache* cache);
  static void deleteAllRules(std::vector<Rule*>& rules);

 private:
  RuleAllFactory() = default;
  // No lock: initRules fills the list in a system's constructor, before any
  // run creates rules, and each registration is a one-time step.
  std::vector<RuleFactory*> m_factories;
};

}  // namespace comm::datalayer
