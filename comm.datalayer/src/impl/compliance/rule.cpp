#include <memory>

#include "comm/datalayer/compliance_checker.h"
#include "rules.h"

namespace comm::datalayer {

RuleAllFactory::~RuleAllFactory() {
  for (RuleFactory* factory : m_factories) delete factory;
}

RuleAllFactory& RuleAllFactory::getInstance() {
  static RuleAllFactory instance;
  return instance;
}

void RuleAllFactory::registerRuleFactory(RuleFactory* factory) {
  m_factories.push_back(factory);
}

std::vector<Rule*> RuleAllFactory::createAllRules(Logger* logger, Cache* cache) {
  std::vector<Rule*> rules;
  rules.reserve(m_factories.size());
  for (RuleFactory* factory : m_factories) {
    Rule* rule = factory->createRule();
    rule->m_cache = cache;
    rule->m_logger = logger;
    rules.push_back(rule);
  }
  return rules;
}

void RuleAllFactory::deleteAllRules(std::vector<Rule*>& rules) {
  for (Rule* rule : rules) delete rule;
}

namespace {

// One-time step of one rule: a static whose initialisation registers the
// factory. An exception leaves the static uninitialised, so the next call
// tries that rule again.
template <typename Factory>
bool registerOnce() {
  auto factory = std::make_unique<Factory>();
  RuleAllFactory::getInstance().registerRuleFactory(factory.get());
  factory.release();
  return true;
}

}  // namespace

void initRules() {
#define NODEBUS_REGISTER_RULE(digits, number, name) \
  static const bool Rule##digits = registerOnce<Rule##digits##Factory>(); \
  (void)Rule##digits;
  NODEBUS_COMPLIANCE_RULES(NODEBUS_REGISTER_RULE)
#undef NODEBUS_REGISTER_RULE
}

}  // namespace comm::datalayer
