/*
 * Generates a rule class and a factory class from each entry of one table and declares the helpers
 * for reading node data. The same table is expanded again by initRules, which hands one factory
 * per entry to RuleAllFactory. For a run, createAllRules asks each factory for a rule and binds it
 * to the run's cache and logger, and the checker's walk then calls check on these rules with one
 * address after another. A report carries the rule's number back to the checker, which looks it up
 * in the ignore list and prints it as a prefix.
 */
#pragma once

// The rule catalogue: one class per rule, named after its id, with its
// factory. The list is in registration order, which is the order in which
// a check runs them on every node.

#include "rule.h"

// Each entry gives the digits pasted into the class names, the number returned by getID and the
// title returned by getName. Digits and number are separate because a leading zero makes a literal
// octal: 00010 would be 8, and 00039 would not compile. Repeated digits fail as a class defined
// twice, but a repeated number compiles and makes two rules share one ignore list entry. Number 0
// is taken by the checker's own reports, which get no prefix, while 10 is shown as "Rule0010: ".
// Lines are joined before comments are removed, so a "//" inside the list would swallow the
// entries after it.
#define NODEBUS_COMPLIANCE_RULES(X)                                                                              \
  X(00001, 1, "Metadata must exists")                                                                            \
  X(00002, 2, "Metadata must be flatbuffers")                                                                    \
  X(00003, 3, "Metadata must be from type types/datalayer/metadata")                                             \
  X(00004, 4, "Metadata description should not be empty")                                                       \
  X(00005, 5, "Nodeclass Node is not allowed")                                                                   \
  X(00010, 10, "Name must only contain [a-z][A-Z][0-9]-._")                                                      \
  X(00011, 11, "Name must start with a letter or underscore")                                                    \
  X(00030, 30, "Referenced Types must exist")                                                                    \
  X(00031, 31, "Referenced Types must be reachable")                                                             \
  X(00032, 32, "Referenced read type exists but node is not readable")                                           \
  X(00033, 33, "Referenced readIn type exists but node is not readable")                                         \
  X(00034, 34, "Referenced readOut type exists but node is not readable")                                        \
  X(00035, 35, "Referenced write type exists but node is not writeable")                                         \
  X(00036, 36, "Referenced writeIn type exists but node is not writeable")                                       \
  X(00037, 37, "Referenced writeOut type exists but node is not writeable")                                      \
  X(00038, 38, "Referenced create type exists but node is not createable")                                       \
  X(00039, 39, "Different in/out types only allowed for methods (read/write)")                                   \
  X(00100, 100, "Variable must be readable")                                                                     \
  X(00101, 101, "Variable must return success on read")                                                          \
  X(00102, 102, "Variable read type equal to write type (if writeable)")                                         \
  X(00103, 103, "Variable must not be createable")                                                               \
  X(00104, 104, "Variable must not be deleteable")                                                               \
  X(00200, 200, "Resource read type equal to write type (if writeable)")                                         \
  X(00201, 201, "Resource is writable but not readable")                                                         \
  X(00202, 202, "Resource must not be createable")                                                               \
  X(00300, 300, "Collection must not be writable")                                                               \
  X(00301, 301, "Collection must not be deletable")                                                              \
  X(00302, 302, "Collection must be browseable")                                                                 \
  X(00303, 303, "Collection all childs must be same type")                                                       \
  X(00400, 400, "Folder must be browseable")                                                                     \
  X(00401, 401, "Folder must not be readable")                                                                   \
  X(00402, 402, "Folder must not be writable")                                                                   \
  X(00403, 403, "Folder must not be createable")                                                                 \
  X(00404, 404, "Folder must not be deletable")                                                                  \
  X(00405, 405, "Folder must return error on read")                                                              \
  X(00406, 406, "Folder must return success on browse")                                                          \
  X(00407, 407, "Top level must be folder")                                                                      \
  X(00500, 500, "Method must not be createable")                                                                 \
  X(00501, 501, "Method must not be deletable")                                                                  \
  X(00502, 502, "Method must not be browseable")                                                                 \
  X(00503, 503, "Method must not be read or write")                                                              \
  X(00600, 600, "Program must not be writable")                                                                  \
  X(00601, 601, "Program must be createable")                                                                    \
  X(00602, 602, "Program must not be deletable")                                                                 \
  X(00603, 603, "Program must be browseable")                                                                    \
  X(00604, 604, "Program childs must be resources")                                                              \
  X(00700, 700, "Type must be readable")                                                                         \
  X(00701, 701, "Type must not be writeable")                                                                    \
  X(00702, 702, "Type must not be createable")                                                                   \
  X(00703, 703, "Type must not be deleteable")                                                                   \
  X(00705, 705, "Type must return success on read")                                                              \
  X(00706, 706, "Type must be in types tree")                                                                    \
  X(00707, 707, "Type must have readType reflection")                                                            \
  X(00708, 708, "Type read must return a flatbuffer")                                                            \
  X(00709, 709, "Type read must return a flatbuffer with type schema")                                           \
  X(00801, 801, "All event references must link to types with the prefix types/events")                         \
  X(00802, 802,                                                                                                  \
    "The hasEventType reference is only allowed on nodes with the NodeClass Resource, Collection or Folder")     \
  X(00803, 803, "Types in types/events must derive from each other (if subtype)")

namespace comm::datalayer {

// For the entry 00030 this yields Rule00030, whose getID returns 30, and Rule00030Factory. Only
// check is left without a body, so a new entry also needs its own definition of check, or the
// program does not link. createRule returns a bare pointer that passes to the caller and is later
// deleted through the virtual destructor of Rule. The cache and logger are assigned after
// createRule returns, so both are still null while a rule is being constructed, and the cache
// stays null when rules are created just to be counted or listed.
#define NODEBUS_DECLARE_RULE(digits, number, name)                     \
  class Rule##digits : public Rule {                                   \
   public:                                                             \
    void check(const std::string& address) override;                   \
    uint32_t getID() const override { return number; }                 \
    std::string getName() const override { return name; }             \
  };                                                                   \
  class Rule##digits##Factory : public RuleFactory {                   \
   public:                                                             \
    Rule* createRule() override { return new Rule##digits(); }         \
  };

// No semicolon follows, since each generated class ends with its own. The classes must be complete
// before initRules expands the table, because registerOnce constructs each factory there. The
// table macro therefore stays defined after this header, while the declaring macro is dropped. As
// both expansions read one list, adding or removing an entry changes class and registration
// together. The order of entries does not matter for these declarations, but it does for
// registration: if one registration throws, the later ones wait, and the next call of initRules
// skips those already done and resumes at the failed one, which keeps the order.
NODEBUS_COMPLIANCE_RULES(NODEBUS_DECLARE_RULE)

#undef NODEBUS_DECLARE_RULE

// What the rules share of reading a node (children, parent, last segment).
namespace rules {

// Names of the children from a browse value: an array of strings, or a
// single string; anything else gives none.
[[gnu::visibility("hidden")]] std::vector<std::string> children(const Variant* browse);
// Text before the last "/"; empty without one.
[[gnu::visibility("hidden")]] std::string parentOf(const std::string& address);
// Text after the last "/", or the whole address.
[[gnu::visibility("hidden")]] std::string lastSegment(const std::string& address);
// Name of a node class; values outside the enumeration give their number.
[[gnu::visibility("hidden")]] std::string className(NodeClass nodeClass);
// A compiled reflection schema ("BFBS", root inside, verified).
[[gnu::visibility("hidden")]] bool isReflectionSchema(const Variant* value);

}  // namespace rules

}  // namespace comm::datalayer
